#include "app/catalog.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/rendition.h"
#include "app/seldomains.h"
#include "engine/engine.h"

namespace {

const int kPathValueSize = 511;  // catalogue values: 510 characters
const int kPickTextSize = 64;    // name and key of a picked feature
const int kWorkingSystem = 5;    // the engine's geographic system

// One line of a text file, of any length, without its line end; false at the end.
bool ReadLine(FILE *file, std::string &line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

// The overlays the engine has on a map. The engine answers 1 again for an overlay
// that is already there and keeps one whose catalogue item has gone, so only its
// own list tells how many there are.
int EngineOverlayCount(const ZrMapRecord *map) {
    int count = 0;
    for (const ZrMapOverlay *b = map != nullptr ? map->overlays : nullptr; b != nullptr; b = b->next) ++count;
    return count;
}

}  // namespace

void DeletePickList(CPickList *list) {
    if (list == nullptr) return;
    for (int i = 0; i < list->GetCount(); ++i) delete list->GetAt(i);
    delete list;
}

CPickList *JoinPickLists(CPickList *result, CPickList *found) {
    if (found == nullptr) return result;
    if (result == nullptr) return found;
    result->Reserve(result->GetCount() + found->GetCount());
    for (int k = 0; k < found->GetCount(); ++k) result->Add(found->GetAt(k));
    delete found;  // its records now belong to result
    return result;
}

/* ---- Items and groups ------------------------------------------------------------ */

CCatalogItem::~CCatalogItem() = default;

int CCatalogItem::AddToMap(CZrMap &) { return 1; }

int CCatalogItem::RemoveFromMap(CZrMap &) { return 1; }

CCatalogGroup::CCatalogGroup(char kind, CRegistryDomain *owner)
    : CCatalogItem(kind, owner), m_children(0, true) {}

CCatalogGroup::~CCatalogGroup() = default;

int CCatalogGroup::AddToMap(CZrMap &map) {
    int result = 0;
    for (int i = 0; i < m_children.GetCount(); ++i)
        if (CCatalogItem *child = m_children.GetAt(i)) result |= child->AddToMap(map);
    return result;
}

int CCatalogGroup::RemoveFromMap(CZrMap &map) {
    int result = 0;
    for (int i = 0; i < m_children.GetCount(); ++i)
        if (CCatalogItem *child = m_children.GetAt(i)) result |= child->RemoveFromMap(map);
    return result;
}

int CCatalogGroup::HasRegion(const char *key) {
    for (int i = 0; i < m_children.GetCount(); ++i) {
        CCatalogItem *child = m_children.GetAt(i);
        if (child != nullptr && child->HasRegion(key) == 1) return 1;
    }
    return 0;
}

void CCatalogGroup::SetClassRendition(CRegionBindingList &list, CRegionBinding &binding) {
    for (int i = 0; i < m_children.GetCount(); ++i)
        if (CCatalogItem *child = m_children.GetAt(i)) child->SetClassRendition(list, binding);
}

int CCatalogGroup::Draw(CRegionBindingList &list, CZrMap &map) {
    int result = 1;
    for (int i = 0; i < m_children.GetCount(); ++i)
        if (CCatalogItem *child = m_children.GetAt(i)) result &= child->Draw(list, map);
    return result;
}

int CCatalogGroup::ApplyClassRenditions(CRegionBindingList &list, CRenditionAdapter *adapter) {
    int result = 0;
    for (int i = 0; i < m_children.GetCount(); ++i)
        if (CCatalogItem *child = m_children.GetAt(i)) result += child->ApplyClassRenditions(list, adapter);
    return result;
}

CPickList *CCatalogGroup::Pick(CZrMap &map, CRegionBindingList &list, int x, int y) {
    CPickList *result = nullptr;
    for (int i = 0; i < m_children.GetCount(); ++i) {
        CCatalogItem *child = m_children.GetAt(i);
        if (child == nullptr) continue;
        result = JoinPickLists(result, child->Pick(map, list, x, y));
    }
    return result;
}

/* ---- Region tables --------------------------------------------------------------- */

CRegionTable::CRegionTable() : m_regions(1, true) {}

CRegionTable::~CRegionTable() = default;

int CRegionTable::Find(const char *key, int start) const {
    if (key == nullptr) return -1;
    auto it = m_first.find(key);
    if (it == m_first.end()) return -1;
    if (it->second >= start) return it->second;
    // Past the first region of the key: the rest is searched as it lies.
    for (int i = start; i < m_regions.GetCount(); ++i) {
        const CRegionClass *r = m_regions.GetAt(i);
        if (r != nullptr && std::strcmp(r->GetName(), key) == 0) return i;
    }
    return -1;
}

int CRegionTable::Append(const char *key, int32_t classNumber, bool copy) {
    const char *name = copy ? m_keys.Add(key) : key;
    if (name == nullptr) return -1;
    CRegionClass *region = new CRegionClass(name, classNumber);
    int index = m_regions.Add(region);
    if (index < 0) {
        delete region;
        return -1;
    }
    m_first.emplace(region->GetName(), index);
    return index;
}

/* ---- Class files ------------------------------------------------------------------ */

namespace {

unsigned g_batchDepth = 0;
unsigned g_batchSerial = 0;

// Time stamps count 100 ns; some file systems keep them to 2 s.
const uint64_t kSettledAfter = 3 * 10000000ull;

uint64_t FileTimeValue(const FILETIME &t) {
    return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

}  // namespace

CBindingBatch::CBindingBatch() {
    if (g_batchDepth++ == 0 && ++g_batchSerial == 0) ++g_batchSerial;  // 0 is no batch
}

CBindingBatch::~CBindingBatch() { --g_batchDepth; }

unsigned CBindingBatch::Current() { return g_batchDepth > 0 ? g_batchSerial : 0; }

bool CClassFile::Refresh(const char *overlayPath) {
    const unsigned batch = CBindingBatch::Current();
    if (batch != 0 && batch == m_batch) return m_read;
    m_batch = batch;
    const std::string path = std::string(overlayPath) + "C";
    WIN32_FILE_ATTRIBUTE_DATA state;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &state)) {
        m_read = false;
        m_lines.clear();
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(state.nFileSizeHigh) << 32 | state.nFileSizeLow;
    const uint64_t written = FileTimeValue(state.ftLastWriteTime);
    // A file written shortly before it was read can be written again within the
    // resolution of its time stamp without a change to it: it is trusted only once
    // its time stamp is older than that.
    if (m_read && size == m_size && written == m_written && written + kSettledAfter < m_readAt) return true;

    m_read = false;
    m_lines.clear();
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    FILE *file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return false;
    std::string line;
    // The first line's second character separates key and class entry throughout.
    char separator = ReadLine(file, line) && line.size() >= 2 ? line[1] : '\0';
    for (int order = 0; separator != '\0' && ReadLine(file, line); ++order) {
        if (line.empty() || line[0] == separator) continue;
        size_t cut = line.find(separator);
        if (cut == std::string::npos) continue;
        const char *entry = line.c_str() + cut + 1;
        // Kind letter, two words, a letter-prefixed hexadecimal number, one more word,
        // then the class; an entry without one has no class (-1).
        long classNumber = -1;
        if (std::sscanf(entry, "%*c %*s %*s %*c%*x %*s %ld", &classNumber) != 1) classNumber = -1;
        Line parsed = {order, entry[0], static_cast<int32_t>(classNumber)};
        m_lines.emplace(line.substr(0, cut), parsed);  // a key's first line is the one that counts
    }
    std::fclose(file);
    m_read = true;
    m_size = size;
    m_written = written;
    m_readAt = FileTimeValue(now);
    return true;
}

const CClassFile::Line *CClassFile::Find(const char *key) const {
    auto it = m_lines.find(key);
    return it != m_lines.end() ? &it->second : nullptr;
}

/* ---- Overlays ---------------------------------------------------------------------- */

CCatalogOverlay::CCatalogOverlay(CRegistryDomain *owner, const char *path)
    : CCatalogItem(CATALOG_KIND_OVERLAY, owner),
      m_overlay(nullptr),
      m_path(nullptr),
      m_colouringList(nullptr) {
    if (path == nullptr) return;
    m_path = static_cast<char *>(std::malloc(std::strlen(path) + 1));
    if (m_path != nullptr) std::strcpy(m_path, path);
    char name[ZR_OVERLAY_NAME_MAX + 1];
    std::snprintf(name, sizeof name, "%s", path);
    m_overlay = ZrReadOverlay(name);
}

CCatalogOverlay::~CCatalogOverlay() {
    // The engine keeps an overlay that is still on a map; it stays with the map.
    if (m_overlay != nullptr) ZrCloseOverlay(m_overlay);
    std::free(m_path);
}

std::ostream &CCatalogOverlay::Dump(std::ostream &out) { return out; }

int CCatalogOverlay::AddToMap(CZrMap &map) {
    if (m_overlay == nullptr || map.m_map == nullptr) return 0;
    const int before = EngineOverlayCount(map.m_map);
    if (ZrAddOverlay(map.m_map, m_overlay) != 1) return 0;
    map.m_overlayCount = EngineOverlayCount(map.m_map);
    // The first overlay of the map places it; the focus is the map's centre.
    if (before == 0) ZrGetMapFocus(map.m_map, kWorkingSystem, &map.m_centreX, &map.m_centreY);
    return 1;
}

int CCatalogOverlay::RemoveFromMap(CZrMap &map) {
    if (m_overlay == nullptr || map.m_map == nullptr) return 0;
    if (ZrRemoveOverlay(map.m_map, m_overlay) != 1) return 0;
    map.m_overlayCount = EngineOverlayCount(map.m_map);
    return 1;
}

int CCatalogOverlay::HasRegion(const char *key) {
    if (key == nullptr || key[0] == '\0') return 0;
    return m_regions.Find(key) >= 0 ? 1 : 0;
}

void CCatalogOverlay::WriteRegionColour(CRegionBinding &binding, int regionIndex, int kindLetter) {
    const CRegionClass *region = m_regions.GetAt(regionIndex);
    // A region without a known class (-1) has no colour-table entry to set.
    if (m_overlay == nullptr || region == nullptr || region->m_classNumber < 0) return;
    uint32_t value = 0xFFFF;
    if (binding.m_adapter != nullptr)
        value = RenditionToCTableValue(binding.m_adapter->GetRendition(binding.m_source, 1, 0));
    _ZrCTableUpdate(m_overlay, nullptr, kindLetter, region->m_classNumber | CATALOG_CLASS_CODE, value);
}

void CCatalogOverlay::SetClassRendition(CRegionBindingList &list, CRegionBinding &binding) {
    if (m_colouringList == nullptr) m_colouringList = &list;
    if (m_colouringList != &list || binding.m_adapter == nullptr) return;
    // The region index belongs to the overlay the binding is bound to.
    if (binding.m_overlay != this) return;
    WriteRegionColour(binding, binding.m_regionIndex, 'A');
}

int CCatalogOverlay::Draw(CRegionBindingList &, CZrMap &map) {
    // Refreshing with no overlay would draw every overlay of the map.
    if (m_overlay == nullptr || map.m_map == nullptr) return 0;
    map.AttachDevice();
    int result = ZrRefresh(map.m_map, m_overlay);
    map.DetachDevice();
    return result;
}

// Binds, in the order of the class file's lines, the unbound bindings of this owner
// whose keys the file names. A line binds only the first binding of its key and owner,
// and only a key's first line can bind: the binding is bound after it.
int CCatalogOverlay::ApplyClassRenditions(CRegionBindingList &list, CRenditionAdapter *) {
    if (m_overlay == nullptr || list.m_boundCount >= list.GetCount()) return 0;
    if (!m_classFile.Refresh(GetPath())) return -1;
    const unsigned batch = CBindingBatch::Current();
    const bool scannedBefore = batch != 0 && m_scanned.batch == batch && m_scanned.list == &list &&
                               m_scanned.count <= list.GetCount();
    struct Hit {
        const CClassFile::Line *line;
        CRegionBinding *binding;
    };
    std::vector<Hit> hits;
    for (int i = scannedBefore ? m_scanned.count : 0; i < list.GetCount(); ++i) {
        CRegionBinding *binding = list.GetAt(i);
        if (binding == nullptr || binding->m_overlay != nullptr || binding->m_owner != m_owner) continue;
        const CClassFile::Line *line = m_classFile.Find(binding->GetName());
        if (line != nullptr && list.Find(binding->GetName(), m_owner) == i) hits.push_back({line, binding});
    }
    std::sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.line->order < b.line->order; });
    int made = 0;
    for (const Hit &hit : hits) {
        if (list.m_boundCount >= list.GetCount()) break;
        CRegionBinding *binding = hit.binding;
        int region = m_regions.Find(binding->GetName());
        if (region < 0) {
            region = m_regions.Append(binding->GetName(), hit.line->classNumber, false);
            if (region < 0) break;
        }
        if (m_colouringList == nullptr) m_colouringList = &list;
        if (m_colouringList == &list) WriteRegionColour(*binding, region, hit.line->kind);
        binding->m_overlay = this;
        binding->m_regionIndex = region;
        ++list.m_boundCount;
        ++made;
    }
    // Hits left unbound by a stop are looked at again next time.
    if (batch != 0 && made == static_cast<int>(hits.size())) m_scanned = {batch, &list, list.GetCount()};
    return made;
}

CPickList *CCatalogOverlay::Pick(CZrMap &map, CRegionBindingList &, int x, int y) {
    if (m_overlay == nullptr || map.m_map == nullptr) return nullptr;
    map.AttachDevice();
    ZrSetPickTolerance(map.m_map, CATALOG_PICK_TOLERANCE);
    CPickList *list = nullptr;
    double lat = 0, lon = 0;
    // A point the engine cannot convert would be picked at the view centre instead.
    if (map.DeviceToMap(x, y, &lat, &lon) == 1 && ZrPickStart(map.m_map, kWorkingSystem, lat, lon) != 0) {
        // The engine finds the first feature with the first ZrPickNext; a feature
        // made current by the start is taken as well (an empty key is passed over).
        do {
            char name[kPickTextSize] = "", key[kPickTextSize] = "";
            if (ZrPickName(map.m_map, 0, name, sizeof name, key, sizeof key) == 0) continue;
            if (key[0] == '\0' || ZrPickOverlay(map.m_map) != m_overlay) continue;
            int region = m_regions.Find(key);
            if (region < 0) {
                char system[16] = "";
                int32_t classNumber = -1;
                if (ZrPickClass(map.m_map, 0, system, &classNumber) == 0) classNumber = -1;
                region = m_regions.Append(key, classNumber, true);
                if (region < 0) break;
            }
            if (list == nullptr) list = new CPickList;
            CPickRecord *record = new CPickRecord;
            record->m_key = m_regions.GetAt(region)->GetName();
            record->m_owner = m_owner;
            record->m_overlay = this;
            record->m_regionIndex = region;
            if (list->Add(record) < 0) delete record;
        } while (ZrPickNext(map.m_map));
    }
    map.DetachDevice();
    return list;
}

/* ---- Domains ----------------------------------------------------------------------- */

CCatalogDomain::CCatalogDomain(CRegistryDomain *owner) : CCatalogGroup(CATALOG_KIND_DOMAIN, owner) {
    CString catalogue = AppCataloguePath();
    if (owner == nullptr || catalogue.IsEmpty()) return;
    const char *section = owner->GetName();
    int count = static_cast<int>(GetPrivateProfileIntA(section, "ZrFiles", 0, catalogue));
    if (count > 0) m_children.Reserve(count);
    for (int i = 1; i <= count; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "ZrFile%d", i);
        char path[kPathValueSize] = "";
        GetPrivateProfileStringA(section, key, "", path, sizeof path, catalogue);
        CCatalogOverlay *overlay = new CCatalogOverlay(owner, path);
        if (m_children.Add(overlay) < 0) {
            delete overlay;
            break;
        }
    }
}

CCatalogDomain::~CCatalogDomain() = default;

int32_t CCatalogDomain::Projection() const {
    for (int i = 0; i < m_children.GetCount(); ++i) {
        const CCatalogOverlay *overlay = GetOverlay(i);
        if (overlay != nullptr && overlay->GetEngineOverlay() != nullptr)
            return overlay->GetEngineOverlay()->header.projection;
    }
    return -1;
}

std::ostream &CCatalogDomain::Dump(std::ostream &out) {
    out << "Domain " << (m_owner != nullptr ? m_owner->GetName() : "") << "\n";
    return out;
}
