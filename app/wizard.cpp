// The map-creation wizard's driver: runs the three pages one at a time as their exit
// codes lead, keeps the choices across Back and Next, then loads the chosen domains
// (and data) into the document and builds the first theme.
#include <vector>

#include "app/dlgseam.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "app/prefs.h"
#include "resources/resource.h"
#include "app/dialogs/themefields.h"
#include "app/dialogs/wizpages.h"

namespace {

enum WizardStep { STEP_FIRST, STEP_LAYOUT, STEP_CHOICE, STEP_END };

// What the ending loads.
enum WizardMode { MODE_NOTHING = 0, MODE_WITH_DATA = 1, MODE_WITHOUT_DATA = 2 };

// A page that cannot be made (-1) or whose set-up failed (IDABORT) would fail the
// same way on every further run, and "run it again" would never end: it counts as
// Cancel.
int RunPage(CDialog &page) {
    const int code = AppRunDialog(page);
    return code == -1 || code == IDABORT ? IDCANCEL : code;
}

// The ending loads the domains the first page chose: it offers one name, the entry
// of its list taken at its last accepting exit, and none when that was empty.
int ChosenCount(const CWizardFirstPage &page) { return page.m_chosenName.IsEmpty() ? 0 : 1; }

}  // namespace

void COrsyleDoc::PostPendingWizard() {
    POSITION pos = GetFirstViewPosition();
    CView *pView = pos != nullptr ? GetNextView(pos) : nullptr;
    if (pView != nullptr && pView->GetSafeHwnd() != nullptr &&
        ::PostMessageA(pView->GetSafeHwnd(), WM_RUN_PENDING_WIZARD, 0, 0))
        return;
    RunPendingWizard();
}

void COrsyleDoc::RunPendingWizard() {
    // Once per new map, whatever the wizard's outcome (a second post finds it done).
    if (!m_runWizard) return;
    m_runWizard = FALSE;
    RunMapWizardAndUpdate();
}

void COrsyleDoc::RunMapWizard() {
    CWizardFirstPage first(m_selection);
    first.SetSelection(m_useSampleData);

    WizardMode mode = MODE_NOTHING;
    int chosenLayout = 0;  // 0 until the layout page was left with Back or Next
    int layoutBacks = 0;
    int choiceBacks = 0;
    // The first page's answer and its list state (the entry it selects on opening).
    CString savedName = first.m_chosenName;
    int savedIndex = first.m_rememberedIndex;

    WizardStep step = STEP_FIRST;
    // Finish: the data mode of the first page's choice, then the layout once one was chosen.
    auto finish = [&](int layout) {
        mode = m_useSampleData != 0 ? MODE_WITH_DATA : MODE_WITHOUT_DATA;
        if (layout != 0) ApplyLayoutPreset(layout);
        step = STEP_END;
    };

    while (step != STEP_END) {
        if (step == STEP_FIRST) {
            if (layoutBacks > 0) {
                first.SetSelection(m_useSampleData);
                first.m_chosenName = savedName;
                first.m_rememberedIndex = savedIndex;
            }
            const int code = RunPage(first);
            if (code == IDOK) {
                m_useSampleData = first.GetSelection();
                finish(chosenLayout);
            } else if (code == IDCANCEL) {
                step = STEP_END;
            } else if (code == IDC_WIZARD_FIRST_NEXT) {
                savedName = first.m_chosenName;
                savedIndex = first.m_rememberedIndex;
                m_useSampleData = first.GetSelection();
                step = STEP_LAYOUT;
            } else {
                ++m_setUpCount;
            }
        } else if (step == STEP_LAYOUT) {
            CWizardLayoutPage page;
            if ((layoutBacks > 0 || choiceBacks > 0) && chosenLayout != 0) page.SetLayout(chosenLayout);
            page.m_nextEnabled = m_useSampleData;
            const int code = RunPage(page);
            if (code == IDOK) {
                finish(page.GetLayout());
            } else if (code == IDCANCEL) {
                step = STEP_END;
            } else if (code == IDC_WIZARD_LAYOUT_BACK) {
                chosenLayout = page.GetLayout();
                ++layoutBacks;
                ++m_setUpCount;
                step = STEP_FIRST;
            } else if (code == IDC_WIZARD_LAYOUT_NEXT) {
                chosenLayout = page.GetLayout();
                step = STEP_CHOICE;
            }
        } else {
            CWizardChoicePage page;
            if (choiceBacks > 0) page.SetChoice(m_dimension);
            const int code = RunPage(page);
            // Every code but Cancel, and Finish with domains, leads back to the layout page.
            step = STEP_LAYOUT;
            if (code == IDOK) {
                m_dimension = page.GetChoice();
                if (ChosenCount(first) > 0) {
                    m_useSampleData = first.GetSelection();
                    finish(chosenLayout);
                }
            } else if (code == IDCANCEL) {
                step = STEP_END;
            } else if (code == IDC_WIZARD_CHOICE_BACK) {
                m_dimension = page.GetChoice();
                ++choiceBacks;
            }
        }
    }

    ++m_setUpCount;
    const int count = ChosenCount(first);
    const CString *names = &first.m_chosenName;
    int loaded = 0;
    if (mode == MODE_WITH_DATA)
        loaded = LoadThematicData(count, names, m_dimension);
    else if (mode == MODE_WITHOUT_DATA)
        SelectDataDomains(count, names);
    if (m_bgMode[DOC_BG_MAP_OBJECTS] != 0) ApplyMapObjectFill();
    if (mode == MODE_WITH_DATA && loaded) BuildWizardTheme(count, names);
    // The choice lives only while the wizard runs; every ending, Cancel too, drops it.
    m_useSampleData = GetPreferences().GetInt(PREF_USE_SAMPLE_DATA);
}

void COrsyleDoc::RunMapWizardAndUpdate() {
    RunMapWizard();
    UpdateAllViews(nullptr, 0, nullptr);
    // The container keeps the picture it was handed with the last change, which the
    // wizard made before it was done (the fill comes after the domains).
    UpdateAllItems(nullptr);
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

    // A name that is no registry domain has no entry to theme or to offer: only the
    // known domains are candidates, and a single one needs no asking.
    std::vector<int> candidates;
    for (int i = 0; i < count; ++i) {
        const int index = indexOf(names[i]);
        if (index >= 0) candidates.push_back(index);
    }
    if (candidates.empty()) return;
    int index = candidates.front();
    if (candidates.size() > 1) {
        CThemeFieldsDialog dlg(candidates.data(), static_cast<int>(candidates.size()));
        if (AppRunDialog(dlg) != IDOK) return;
        if (dlg.m_position < 0 || dlg.m_position >= static_cast<int>(candidates.size())) return;
        index = candidates[static_cast<size_t>(dlg.m_position)];
    }

    m_dataState = registry.GetAt(index);
    m_dataTable->m_domainIndex = index;
    m_thematicShown = 1;
    RethemeFromTable();
}
