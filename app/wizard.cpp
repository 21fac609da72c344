// The map-creation wizard. Until its pages exist it ends as Finish on the first page
// would with the base domain chosen and no sample data: the base domain alone, the
// map-object fill, and the use-sample-data choice back to the preference.
#include "orsyledoc.h"
#include "prefs.h"
#include "resource.h"
#include "utillib.h"

void COrsyleDoc::RunMapWizard() {
    CString base = LoadStr(IDS_CAT_BASE_DOMAIN);
    // Finish on the first page: no sample data, so the domains are loaded without data.
    m_useSampleData = 0;
    ++m_setUpCount;
    SelectDataDomains(1, &base);
    if (m_bgMode[DOC_BG_MAP_OBJECTS] != 0) ApplyMapObjectFill();
    m_useSampleData = GetPreferences().GetInt(PREF_USE_SAMPLE_DATA);
}
