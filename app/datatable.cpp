#include "app/datatable.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "classlib/classlib.h"
#include "app/orsyledoc.h"

CDataTable::CDataTable() : m_domainIndex(-1) {}

CDataTable::~CDataTable() { RemoveAll(); }

void CDataTable::RemoveAll() {
    RemoveAllRows();
    m_domainIndex = -1;
}

void CDataTable::RemoveAllRows() {
    m_names.RemoveAll();
    m_values.RemoveAll();
    m_labels.RemoveAll();
}

static const char *TextAt(const CStringArray &list, int row) {
    return row >= 0 && row < list.GetSize() ? static_cast<LPCSTR>(list[row]) : nullptr;
}

const char *CDataTable::GetRegionName(int row) const { return TextAt(m_names, row); }
const char *CDataTable::GetValueText(int row) const { return TextAt(m_values, row); }
const char *CDataTable::GetLabelText(int row) const { return TextAt(m_labels, row); }

CString CDataTable::GetName(int row) const { return CString(GetRegionName(row)); }

void CDataTable::SetName(int row, const CString &text) {
    if (row < 0 || row >= m_names.GetSize()) return;
    m_names.SetAt(row, text);
}

void CDataTable::AddRow(const char *name, const char *value, const char *label) {
    m_names.Add(CString(name));
    m_values.Add(CString(value));
    m_labels.Add(CString(label));
}

void CDataTable::RemoveRow(int row) {
    if (row < 0 || row >= GetRowCount()) return;
    m_names.RemoveAt(row);
    m_values.RemoveAt(row);
    m_labels.RemoveAt(row);
}

// Parsing pasted text ------------------------------------------------------------------

int CDataTable::ParseText(const char *text) {
    if (text == nullptr) return 1;
    const size_t length = std::strlen(text);
    char field[DATATABLE_FIELD_BUFFER];
    int used = 0;
    int column = 0;  // the list the next field goes to: 0 names, 1 values, 2 labels
    // Rows already complete in all three lists; an unfinished row is dropped when the
    // parse stops, so that the lists keep one length.
    int complete = GetRowCount();

    auto endField = [&] {
        CString value;
        if (used == 0)
            value = " ";
        else
            value = CString(field, used);
        used = 0;
        CStringArray &list = column == 0 ? m_names : column == 1 ? m_values : m_labels;
        list.Add(value);
        column = (column + 1) % 3;
        if (column == 0) complete = GetRowCount();
    };
    auto endRow = [&] {
        if (column == 1) {
            m_values.Add(CString(""));
            m_labels.Add(CString(""));
        } else if (column == 2) {
            m_labels.Add(CString(""));
        }
        column = 0;
        complete = GetRowCount();
    };

    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        const bool last = i + 1 == length;
        const char before = i > 0 ? text[i - 1] : '\0';
        bool lineEnd = false;
        if (c == '\t') {
            endField();
        } else if (c == '\r' || c == '\n') {
            // CR LF and LF CR count once.
            const char pair = c == '\r' ? '\n' : '\r';
            lineEnd = true;
            if (i > 0 && before != pair) {
                endField();
                endRow();
            }
        } else if (c == ' ') {
            if (used == 0 || last) {
                // skipped: a blank that starts a field or ends the text
            } else if (text[i + 1] == ' ') {
                endField();
            } else {
                field[used++] = c;
            }
        } else {
            field[used++] = c;
        }
        if (used >= DATATABLE_FIELD_BUFFER) {
            m_names.SetSize(complete);
            m_values.SetSize(complete);
            m_labels.SetSize(complete);
            return 1;
        }
        // A line end never leaves a row behind it.
        if (last && !lineEnd) {
            endField();
            endRow();
        }
    }
    const bool same = m_names.GetSize() == m_values.GetSize() && m_values.GetSize() == m_labels.GetSize();
    return same && GetRowCount() >= 2 ? 0 : 1;
}

// Classifying and colouring --------------------------------------------------------------

void CDataTable::ClassifyRow(const COrsyleDoc *doc, int row, int useValues, int *range, int *label) const {
    int r = 0;
    int l = -1;
    if (doc != nullptr && row >= 0 && row < GetRowCount()) {
        if (doc->m_dataCategorical) {
            const CString &text = useValues ? m_values[row] : m_names[row];
            for (int i = 0; i < doc->m_rangeTexts1.GetSize(); ++i) {
                if (doc->m_rangeTexts1[i] == text) {
                    r = i;
                    break;
                }
            }
        } else {
            const double v = std::atof(m_values[row]);
            for (int i = 0; i < doc->m_rangeBounds.GetSize(); ++i)
                if (doc->m_rangeBounds[i] < v) r = i;
        }
        if (!doc->m_rangeTexts2.IsEmpty()) {
            for (int i = 0; i < doc->m_rangeTexts2.GetSize(); ++i) {
                if (doc->m_rangeTexts2[i] == m_labels[row]) {
                    l = i;
                    break;
                }
            }
        }
    }
    if (range != nullptr) *range = r;
    if (label != nullptr) *label = l;
}

namespace {

RendColor SetColor(RendColor c) {
    c.flag = REND_COLOR_SET;
    return c;
}

// The registry domain the table's domain index names, or null.
CRegistryDomain *TableDomain(int index) {
    COverlayRegistry &registry = AppGetOverlayRegistry();
    return index >= 0 && index < registry.GetCount() ? registry.GetAt(index) : nullptr;
}

// A row whose region key names a record of the domain's second index file.
struct RowMatch {
    int row;
    CString key;  // the record's name, which equals the row's key
};

// The index files share one cache, and a text read from one is gone when the other
// is loaded: every key is copied, and each file is loaded once for the whole table
// rather than once per row.
std::vector<RowMatch> MatchRows(CDataTable &table, CRegistryDomain *domain) {
    std::vector<RowMatch> matches;
    const int rows = table.GetRowCount();
    std::vector<CString> keys(static_cast<size_t>(rows));
    for (int j = 0; j < rows; ++j) {
        const char *key = domain->GetRowRegionKey(&table, j);
        // An empty key names no region.
        if (key != nullptr) keys[static_cast<size_t>(j)] = key;
    }
    std::unordered_map<std::string, int> records;
    const int n = domain->GetIndexCount(2);
    for (int k = 1; k <= n; ++k) {
        const char *name = domain->GetIndexEntry(2, k, 1);
        if (name != nullptr) records.emplace(name, k);  // the first record of a name wins
    }
    for (int j = 0; j < rows; ++j) {
        const CString &key = keys[static_cast<size_t>(j)];
        if (key.IsEmpty() || records.find(static_cast<LPCSTR>(key)) == records.end()) continue;
        matches.push_back({j, key});
    }
    return matches;
}

// The leaves bound to regions live in the document's rendition store, in its spare
// list (which nothing else fills), as long as a binding of the store may name them.
bool KeepLeaf(CRenditionStore &store, LeafRendition *leaf) {
    if (store.m_spare.Add(leaf) >= 0) return true;
    delete leaf;
    return false;
}

// Frees the kept leaves that no binding of the store names any more.
void FreeUnboundLeaves(CRenditionStore &store) {
    std::unordered_set<const RenditionBase *> named;
    for (int s = 0; s < store.m_selections.GetCount(); ++s) {
        const CSelectedDomains *selection = store.m_selections.GetAt(s);
        if (selection == nullptr) continue;
        for (int b = 0; b < selection->m_bindings.GetCount(); ++b) {
            const CRegionBinding *binding = selection->m_bindings.GetAt(b);
            if (binding == nullptr) continue;
            named.insert(binding->m_source);
            named.insert(binding->m_savedSource);
        }
    }
    for (int i = store.m_spare.GetCount() - 1; i >= 0; --i) {
        RenditionBase *leaf = store.m_spare.GetAt(i);
        if (leaf == nullptr || named.count(leaf) != 0) continue;
        store.m_spare.RemoveAt(i);
        delete leaf;
    }
}

// Room for the bindings the rows add and for the regions they may add to the selected
// domain's overlays, made at once: place by place, each would copy the list before it.
void MakeRoom(CSelectedDomains &selection, CCatalogDomain *selected, CRegistryDomain *domain,
              const std::vector<RowMatch> &matches) {
    CRegionBindingList &bindings = selection.m_bindings;
    int fresh = 0;
    for (const RowMatch &match : matches)
        if (bindings.Find(match.key, domain) < 0) ++fresh;
    bindings.Reserve(bindings.GetCount() + fresh);
    for (int i = 0; i < selected->m_children.GetCount(); ++i) {
        CCatalogItem *child = selected->m_children.GetAt(i);
        if (child == nullptr || child->m_kind != CATALOG_KIND_OVERLAY) continue;
        CRegionTable &regions = static_cast<CCatalogOverlay *>(child)->m_regions;
        regions.Reserve(regions.GetCount() + fresh);
    }
}

bool IsFromDomain(const CCatalogDomain *selected, const CRegistryDomain *domain) {
    return selected != nullptr && selected->m_kind == CATALOG_KIND_DOMAIN && selected->m_owner == domain;
}

// Binds the regions of each selected domain drawn from the table's domain (the rows are
// matched once, for the first), then tells the views: with the table in use, of that
// domain under tableHint.
template <typename Bind>
void BindSelectedDomains(CDataTable &table, COrsyleDoc *doc, CRegistryDomain *domain, LPARAM tableHint,
                         Bind bind) {
    std::vector<RowMatch> matches;
    bool matched = false;
    CSelectedDomains &selection = doc->m_selection;
    for (int i = 0; i < selection.GetDomainCount(); ++i) {
        CCatalogDomain *selected = selection.GetDomain(i);
        if (!IsFromDomain(selected, domain)) continue;
        if (!matched) {
            matches = MatchRows(table, domain);
            matched = true;
        }
        MakeRoom(selection, selected, domain, matches);
        {
            // The rows only add bindings: each class file is looked at once for them all.
            CBindingBatch batch;
            bind(matches);
        }
        if (doc->m_useDataTable)
            doc->UpdateAllViews(nullptr, tableHint, reinterpret_cast<CObject *>(selected));
        else
            doc->UpdateAllViews(nullptr, DOC_HINT_GENERAL, nullptr);
    }
    FreeUnboundLeaves(doc->m_renditionStore);
}

}  // namespace

void CDataTable::BuildRangeTheme(COrsyleDoc *doc) {
    if (doc == nullptr) return;
    CRegistryDomain *domain = TableDomain(m_domainIndex);
    if (domain == nullptr) return;
    // The colour table has this many entries, whatever the count says.
    const int colours =
        doc->m_legendColorCount < DOC_LEGEND_COLORS ? doc->m_legendColorCount : DOC_LEGEND_COLORS;
    BindSelectedDomains(*this, doc, domain, DOC_HINT_MAP, [&](const std::vector<RowMatch> &matches) {
        int useValues = 0;
        if (doc->m_dataCategorical) {
            for (int j = 0; j < GetRowCount() && useValues == 0; ++j)
                if (!m_values[j].IsEmpty() && m_values[j] != " ") useValues = 1;
        }
        CAppPtrArray<RenditionBase> &leaves = doc->m_renditionStore.m_spare;
        leaves.Reserve(leaves.GetCount() + static_cast<int>(matches.size()));
        for (const RowMatch &match : matches) {
            int r = 0;
            int l = -1;
            ClassifyRow(doc, match.row, useValues, &r, &l);
            if (r < 0 || r >= colours) continue;
            if (l >= doc->m_symbolCount || l >= doc->m_values.GetSize()) l = -1;
            const RendColor colour = SetColor(doc->m_legendColors[r]);
            AreaRend *fill = l == -1 ? new AreaRend(colour, colour, REND_STYLE_SOLID)
                                     : new AreaRend(colour, RendColorSet(0, 0, 0), doc->m_values[l]);
            auto *leaf = new LeafRendition(fill);
            if (!KeepLeaf(doc->m_renditionStore, leaf)) continue;
            CPickRecord descriptor = {match.key, domain, nullptr, 0};
            doc->m_selection.AddBinding(descriptor, leaf, 1);
        }
    });
}

void CDataTable::FillListedRegions(COrsyleDoc *doc) {
    if (doc == nullptr) return;
    CRegistryDomain *domain = TableDomain(m_domainIndex);
    if (domain == nullptr) return;
    BindSelectedDomains(
        *this, doc, domain, DOC_HINT_LEGEND_AND_MAP, [&](const std::vector<RowMatch> &matches) {
            auto *leaf = new LeafRendition(new AreaRend(RendColorOf(doc->m_bgColor[DOC_BG_MAP_OBJECTS]), RendColorSet(0, 0, 0),
                                                        doc->m_bgHatch[DOC_BG_MAP_OBJECTS]));
            if (!KeepLeaf(doc->m_renditionStore, leaf)) return;
            for (const RowMatch &match : matches) {
                CPickRecord descriptor = {match.key, domain, nullptr, 0};
                doc->m_selection.AddBinding(descriptor, leaf, 1);
            }
        });
}

// Archive ---------------------------------------------------------------------------------

void CDataTable::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        const int rows = GetRowCount();
        ar << static_cast<LONG>(rows);
        for (int i = 0; i < rows; ++i) ar << m_names[i] << m_values[i] << m_labels[i];
        ar << static_cast<LONG>(m_domainIndex);
        return;
    }
    LONG rows = 0;
    ar >> rows;
    if (rows < 0) AfxThrowArchiveException(CArchiveException::badIndex);
    // Each row takes at least three length bytes: a count beyond the archive's end is
    // refused before anything is allocated for it.
    ar.EnsureReadable(static_cast<ULONGLONG>(rows) * 3);
    CStringArray names, values, labels;
    for (LONG i = 0; i < rows; ++i) {
        CString name, value, label;
        ar >> name >> value >> label;
        names.Add(name);
        values.Add(value);
        labels.Add(label);
    }
    LONG domain = -1;
    ar >> domain;
    RemoveAllRows();
    m_names.Append(names);
    m_values.Append(values);
    m_labels.Append(labels);
    m_domainIndex = domain;
}
