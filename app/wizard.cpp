// The map-creation wizard. Until its pages exist it ends as Finish on the first page
// would with its defaults: the base domain chosen and the use-sample-data choice as
// the document holds it (the preference), no layout applied.
#include "orsyledoc.h"
#include "prefs.h"
#include "resource.h"
#include "utillib.h"

void COrsyleDoc::RunMapWizard() {
    const CString base = LoadStr(IDS_CAT_BASE_DOMAIN);
    const int count = 1;
    const CString *names = &base;

    // Finish on the first page: its selection is the use-sample-data choice.
    const int mode = m_useSampleData != 0 ? 1 : 2;

    ++m_setUpCount;
    int loaded = 0;
    if (mode == 1)
        loaded = LoadThematicData(count, names, m_dimension);
    else
        SelectDataDomains(count, names);
    if (m_bgMode[DOC_BG_MAP_OBJECTS] != 0) ApplyMapObjectFill();
    if (mode == 1 && loaded) BuildWizardTheme(count, names);
    m_useSampleData = GetPreferences().GetInt(PREF_USE_SAMPLE_DATA);
}

void COrsyleDoc::BuildWizardTheme(int count, const CString *names) {
    if (m_dataTable == nullptr || m_dataTable->GetRowCount() < 1) return;
    if (names == nullptr || count < 1) return;

    COverlayRegistry &registry = AppGetOverlayRegistry();
    auto indexOf = [&registry](const CString &name) {
        for (int i = 0; i < registry.GetCount(); ++i) {
            const CRegistryDomain *domain = registry.GetAt(i);
            if (domain != nullptr && name == domain->GetName()) return i;
        }
        return -1;
    };

    // Several domains need the theme fields dialog to choose one; until it exists the
    // first known domain is the theme's. A name that is no registry domain themes
    // nothing: there is no entry to read for it.
    int index = -1;
    for (int i = 0; i < count && index < 0; ++i) index = indexOf(names[i]);
    if (index < 0) return;

    m_dataState = registry.GetAt(index);
    m_dataTable->m_domainIndex = index;
    m_thematicShown = 1;
    RethemeFromTable();
}
