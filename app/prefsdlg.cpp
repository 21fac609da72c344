#include "app/prefsdlg.h"

#include "classlib/classlib.h"
#include "ui/framework/framework.h"
#include "app/orsyleapp.h"
#include "app/prefs.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

// The unit argument of a value given or read in internal units.
constexpr int32_t kInternalUnits = -1;

// Colour cells of 20 pixels, 3-D, with the popup's extra button; 16 cells in 4 by 4.
const DropDnGridSpec kColorGridSpec = {nullptr, 0, 20, GPF_3D | DDG_EXTRABUTTON, 16, 4, 4, 0, nullptr};

// The number boxes hold plain whole numbers, given and read in internal units. Each
// names its label, so that its range message says which field and what range.
struct NumberRange {
    int id;
    int labelId;
    double minimum;
    double maximum;
};
const NumberRange kDecimals = {IDC_OPT_DECIMALS, IDC_OPT_DECIMALS_LABEL, 0, PREF_MAX_DECIMAL_PLACES};
const NumberRange kZoomIn = {IDC_OPT_ZOOM_IN, IDC_OPT_ZOOM_IN_LABEL, PREF_MIN_ZOOM_IN, PREF_MAX_ZOOM_IN};
const NumberRange kZoomOut = {IDC_OPT_ZOOM_OUT, IDC_OPT_ZOOM_OUT_LABEL, PREF_MIN_ZOOM_OUT, PREF_MAX_ZOOM_OUT};
const NumberRange kLegendRanges = {IDC_OPT_LEGEND_RANGES, IDC_OPT_LEGEND_RANGES_LABEL, PREF_MIN_LEGEND_RANGE,
                                   PREF_MAX_LEGEND_RANGE};
const NumberRange *const kNumbers[] = {&kDecimals, &kZoomIn, &kZoomOut, &kLegendRanges};

CPreferences *ApplicationPreferencesOrNull() {
    auto *pApp = dynamic_cast<COrsyleApp *>(AfxGetApp());
    return pApp != nullptr ? pApp->GetPreferences() : nullptr;
}

// The colours the drop-downs offer: the preferences' legend colours, the defaults
// without preferences.
const CPreferences &ColorSource(const CPreferences *pPreferences) {
    static CPreferences defaults;
    return pPreferences != nullptr ? *pPreferences : defaults;
}

double ClampToRange(double value, const NumberRange &range) {
    // Not a number counts as below the range.
    if (!(value >= range.minimum)) return range.minimum;
    if (value > range.maximum) return range.maximum;
    return value;
}

}  // namespace

BEGIN_MESSAGE_MAP(COptionsDlg, WProdDialog)
ON_BN_CLICKED(IDC_OPT_SAMPLE_DATA, OnSampleDataClicked)
ON_BN_CLICKED(IDC_OPT_RESTORE, OnRestorePreferences)
END_MESSAGE_MAP()

COptionsDlg::COptionsDlg(CWnd *pParent) : COptionsDlg(nullptr, pParent) {}

COptionsDlg::COptionsDlg(CPreferences *pPreferences, CWnd *pParent)
    : WProdDialog(IDD_OPTIONS, IDR_OPTIONS_HELP_MENU, nullptr, FALSE, pParent),
      m_pPreferences(pPreferences != nullptr ? pPreferences : ApplicationPreferencesOrNull()),
      m_titleColor(ColorSource(m_pPreferences)),
      m_mapColor(ColorSource(m_pPreferences)),
      m_mapObjectColor(ColorSource(m_pPreferences)),
      m_legendColor(ColorSource(m_pPreferences)),
      m_highlightColor(ColorSource(m_pPreferences)) {}

COptionsDlg::~COptionsDlg() = default;

void COptionsDlg::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_OPT_SAMPLE_DATA, m_useSampleData);
    DDX_Control(pDX, IDC_OPT_UNIT, m_unitCombo);
    DDX_CBIndex(pDX, IDC_OPT_UNIT, m_distanceUnit);
    DDX_Radio(pDX, IDC_OPT_DIMENSION, m_dimension);
}

BOOL COptionsDlg::OnInitDialog() {
    WProdDialog::OnInitDialog();
    const struct {
        CColorDropDnGrid *grid;
        int id;
    } colors[] = {{&m_titleColor, IDC_OPT_TITLE_BACK},
                  {&m_mapColor, IDC_OPT_MAP_BACK},
                  {&m_mapObjectColor, IDC_OPT_MAP_OBJECT_BACK},
                  {&m_legendColor, IDC_OPT_LEGEND_BACK},
                  {&m_highlightColor, IDC_OPT_HIGHLIGHT}};
    for (const auto &c : colors) {
        if (c.grid->m_hWnd == nullptr) c.grid->SubclassDlgItem(static_cast<UINT>(c.id), this);
        c.grid->Initialize(kColorGridSpec);
        c.grid->SelectColor(c.grid->GetSelectedColor());
    }
    EnableDimensionButtons();
    // A value typed out of range is brought into it with a message that names the
    // field and the range. Values given by the caller are brought in silently first.
    KeepNumbersInRange();
    for (const NumberRange *range : kNumbers) {
        WNumbox *box = NumboxFromItem(m_hWnd, range->id);
        if (box == nullptr) continue;
        box->Initialize(nullptr, NBX_RANGEBOX, range->labelId, 0, 0, nullptr);
        box->Setup(range->minimum, range->maximum, range->minimum, nullptr, UNIT_INTERNAL, 0.0, 0.0,
                   kInternalUnits);
    }
    ShowNumbers();
    return TRUE;
}

void COptionsDlg::KeepNumbersInRange() {
    m_decimalPlaces = static_cast<int>(ClampToRange(m_decimalPlaces, kDecimals));
    m_zoomIn = ClampToRange(m_zoomIn, kZoomIn);
    m_zoomOut = ClampToRange(m_zoomOut, kZoomOut);
    m_legendRanges = static_cast<int>(ClampToRange(m_legendRanges, kLegendRanges));
}

void COptionsDlg::ShowNumbers() {
    KeepNumbersInRange();
    const struct {
        const NumberRange *range;
        double value;
    } numbers[] = {{&kDecimals, static_cast<double>(m_decimalPlaces)},
                   {&kZoomIn, m_zoomIn},
                   {&kZoomOut, m_zoomOut},
                   {&kLegendRanges, static_cast<double>(m_legendRanges)}};
    for (const auto &n : numbers) {
        WNumbox *box = NumboxFromItem(m_hWnd, n.range->id);
        if (box != nullptr) {
            box->SetValue(n.value, kInternalUnits);
            box->m_bBroughtIntoRange = 0;
        }
    }
}

void COptionsDlg::EnableDimensionButtons() {
    for (int id : {IDC_OPT_DIMENSION, IDC_OPT_DIMENSION_SECOND}) {
        CWnd *pButton = GetDlgItem(id);
        if (pButton != nullptr) pButton->EnableWindow(m_useSampleData != 0);
    }
}

void COptionsDlg::OnSampleDataClicked() {
    UpdateData(TRUE);
    EnableDimensionButtons();
}

void COptionsDlg::OnRestorePreferences() {
    if (m_pPreferences == nullptr) return;
    const CPreferences &prefs = *m_pPreferences;
    m_useSampleData = prefs.GetInt(PREF_USE_SAMPLE_DATA);
    m_distanceUnit = prefs.GetInt(PREF_DISTANCE_UNIT);
    m_legendRanges = prefs.GetInt(PREF_LEGEND_RANGE);
    m_dimension = prefs.GetInt(PREF_DIMENSION);
    m_titleColor.SelectColor(prefs.GetTitleBackground());
    m_mapColor.SelectColor(prefs.GetMapBackground());
    m_mapObjectColor.SelectColor(prefs.GetMapObjectBackground());
    m_legendColor.SelectColor(prefs.GetLegendBackground());
    m_highlightColor.SelectColor(prefs.GetHighlightColor());
    m_decimalPlaces = prefs.GetInt(PREF_DECIMAL_PLACES);
    m_zoomIn = prefs.GetInt(PREF_ZOOM_IN);
    m_zoomOut = prefs.GetInt(PREF_ZOOM_OUT);
    ShowNumbers();
    UpdateData(FALSE);
    EnableDimensionButtons();
}

void COptionsDlg::OnOK() {
    // Typing not yet committed is committed as leaving the field would; values brought
    // into range keep the dialog open once, on the first of their fields, so that the
    // user sees what they now hold before anything is stored.
    for (const NumberRange *range : kNumbers) {
        if (WNumbox *box = NumboxFromItem(m_hWnd, range->id)) box->CommitPendingEdit();
    }
    bool held = false;
    for (const NumberRange *range : kNumbers) {
        WNumbox *box = NumboxFromItem(m_hWnd, range->id);
        if (box == nullptr) continue;
        if (!held && box->HoldIfBroughtIntoRange()) held = true;
        box->m_bBroughtIntoRange = 0;
    }
    if (held) return;
    // The members still keep to the ranges when a box is missing or its text gives no
    // number.
    auto read = [this](const NumberRange &range, double current) {
        WNumbox *box = NumboxFromItem(m_hWnd, range.id);
        return ClampToRange(box != nullptr ? box->GetValue(kInternalUnits) : current, range);
    };
    m_decimalPlaces = static_cast<int>(read(kDecimals, m_decimalPlaces));
    m_zoomIn = read(kZoomIn, m_zoomIn);
    m_zoomOut = read(kZoomOut, m_zoomOut);
    m_legendRanges = static_cast<int>(read(kLegendRanges, m_legendRanges));
    if (!UpdateData(TRUE)) return;

    CString question;
    question.LoadString(IDP_OPTIONS_SAVE_DEFAULTS);
    LPCSTR caption = AfxGetAppName();
    if (UiMessageBox(m_hWnd, question, caption != nullptr ? caption : "", MB_YESNO | MB_ICONQUESTION) ==
            IDYES &&
        m_pPreferences != nullptr) {
        CPreferences &prefs = *m_pPreferences;
        prefs.SetInt(PREF_USE_SAMPLE_DATA, m_useSampleData);
        // No entry chosen: the stored unit stays (-1 would read as another unit).
        if (m_distanceUnit >= 0) prefs.SetInt(PREF_DISTANCE_UNIT, m_distanceUnit);
        if (m_dimension >= 0) prefs.SetInt(PREF_DIMENSION, m_dimension);
        prefs.SetTitleBackground(GetTitleBackground());
        prefs.SetMapBackground(GetMapBackground());
        prefs.SetMapObjectBackground(GetMapObjectBackground());
        prefs.SetLegendBackground(GetLegendBackground());
        prefs.SetHighlightColor(GetHighlightColor());
        prefs.SetInt(PREF_DECIMAL_PLACES, m_decimalPlaces);
        prefs.SetInt(PREF_LEGEND_RANGE, m_legendRanges);
        prefs.SetInt(PREF_ZOOM_IN, static_cast<int>(m_zoomIn));
        prefs.SetInt(PREF_ZOOM_OUT, static_cast<int>(m_zoomOut));
    }
    EndDialog(IDOK);
}
