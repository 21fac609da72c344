#include "filters/ui/resampledlg.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "filters/filters.h"
#include "filters/ui/fltdlgpriv.h"
#include "ui/framework/framework.h"
#include "base/base.h"

namespace {

constexpr DWORD kResampleHelpContext = 36300;
/* Dots per inch to dots per 10^10 internal units, and dots per inch to the request's
 * resolution unit (dots per kilometre). */
constexpr double kReferencePerDpi = 39370.07874015748;
constexpr double kRequestPerDpi = 1000000.0 * 0.03937007874015748;

FltActionDialogRunner g_resampleRunner;

CString Format(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

CString FormatInt(int value) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

/* The value a box holds: its edit shows pixels and percentages rounded, so reading
 * the text back would lose the fraction the user gave. */
double BoxValue(HWND dialog, int id, int32_t unit) {
    const WNumbox *box = NumboxFromItem(dialog, id);
    const double value = !box ? NumboxGetValue(dialog, id, unit)
                         : unit == -1 ? box->m_dValue
                                      : UnitFromInternal(unit, box->m_dReference, box->m_dValue);
    /* Through the internal unit and back 99.5 pixels come out as 99.4999...: the
     * request's edges truncate, so the noise is taken off. */
    return std::round(value * 1e6) / 1e6;
}

}  // namespace

int64_t RowBytesTimesHeight(int32_t width, int32_t height, int32_t depth) {
    int64_t row = 0;
    const int64_t w = width;
    switch (depth) {
    case 1: row = (w + 7) / 8; break;
    case 4: row = (w + 1) / 2; break;
    case 8: row = w; break;
    case 16: row = 2 * w; break;
    case 24: row = 3 * w; break;
    case 32: row = 4 * w; break;
    default: row = 0; break;
    }
    return row * height;
}

FltActionDialogRunner FltSetActionDialogRunner(FltActionDialogRunner runner) {
    return std::exchange(g_resampleRunner, runner);
}

int FltRunActionDialog(CDialog &dialog) {
    const HINSTANCE savedModule = AfxGetResourceHandle();
    AfxSetResourceHandle(UtilGetResourceModule());
    const int result = g_resampleRunner ? g_resampleRunner(dialog) : dialog.CDialog::DoModal();
    AfxSetResourceHandle(savedModule);
    return result;
}

int FltActionDialog::DoModal() { return CanShow() ? FltRunActionDialog(*this) : IDCANCEL; }

ResampleDialog::ResampleDialog(FilterRequest *request, CWnd *parent)
    : FltActionDialog(static_cast<UINT>(IDD_FLT_RESAMPLE), parent, request) {
    if (request) {
        m_sourceWidth = m_newWidth = request->width;
        m_sourceHeight = m_newHeight = request->height;
        m_sourceXRes = m_newXRes = static_cast<int>(request->xResolution * 25.4e-6 + 0.5);
        m_sourceYRes = m_newYRes = static_cast<int>(request->yResolution * 25.4e-6 + 0.5);
        char name[64] = "";
        ShortenPathForDisplay(reinterpret_cast<const char *>(static_cast<uintptr_t>(request->fileName)), name, 31);
        m_fileText = name;
    }
    m_sourceMemoryText = MemoryText(m_sourceWidth, m_sourceHeight);
    m_newMemoryText = m_sourceMemoryText;
    m_sourceWidthText = Format("%.2f", m_sourceWidth);
    m_sourceHeightText = Format("%.2f", m_sourceHeight);
    m_sourceXResText = FormatInt(m_sourceXRes);
    m_sourceYResText = FormatInt(m_sourceYRes);
    NumboxRegisterClass();
}

ResampleDialog::~ResampleDialog() { NumboxUnregisterClass(); }

CString ResampleDialog::MemoryText(double width, double height) const {
    const int32_t depth = m_request ? static_cast<int32_t>(m_request->outputDepth) : 0;
    int64_t bytes = RowBytesTimesHeight(static_cast<int32_t>(width), static_cast<int32_t>(height), depth);
    if (bytes > INT32_MAX) bytes = INT32_MAX;
    char number[32];
    FormatThousands(static_cast<int32_t>(bytes), number);
    char text[160];
    std::snprintf(text, sizeof text, "%s %s", number, static_cast<const char *>(FltDialogText(IDS_FLT_MEMORY_UNIT)));
    return text;
}

void ResampleDialog::DoDataExchange(CDataExchange *pDX) {
    DDX_Check(pDX, IDC_RESAMPLE_KEEP, m_keepProportions);
    DDX_Check(pDX, IDC_RESAMPLE_SAME_RES, m_sameResolution);
    DDX_Text(pDX, IDC_RESAMPLE_FILE, m_fileText);
    DDX_Text(pDX, IDC_RESAMPLE_MEMORY, m_newMemoryText);
    DDX_Text(pDX, IDC_RESAMPLE_SOURCE_HEIGHT, m_sourceHeightText);
    DDX_Text(pDX, IDC_RESAMPLE_SOURCE_XRES, m_sourceXResText);
    DDX_Text(pDX, IDC_RESAMPLE_SOURCE_MEMORY, m_sourceMemoryText);
    DDX_Text(pDX, IDC_RESAMPLE_SOURCE_YRES, m_sourceYResText);
    DDX_Text(pDX, IDC_RESAMPLE_SOURCE_WIDTH, m_sourceWidthText);
}

bool ResampleDialog::CanShow() const {
    return FltActionDialog::CanShow() && m_request->width != 0 && m_request->height != 0;
}

BOOL ResampleDialog::OnInitDialog() {
    FltHelpDialog::OnInitDialog();
    ++m_updating;
    UnitFillDlgItem(m_hWnd, IDC_RESAMPLE_UNITS, kFltUnitKinds, UNIT_NAME_FIRST | UNIT_CTL_COMBO);
    UnitSelectDlgItem(m_hWnd, IDC_RESAMPLE_UNITS, UNIT_NAME_FIRST | UNIT_CTL_COMBO, m_unit);
    const struct {
        int id;
        DWORD style;
    } boxes[6] = {{IDC_RESAMPLE_WIDTH, 0xB0},         {IDC_RESAMPLE_HEIGHT, 0xB0}, {IDC_RESAMPLE_WIDTH_PERCENT, 0x10},
                  {IDC_RESAMPLE_HEIGHT_PERCENT, 0x10}, {IDC_RESAMPLE_XRES, 0x10},   {IDC_RESAMPLE_YRES, 0x10}};
    for (const auto &box : boxes) NumboxInitialize(m_hWnd, box.id, box.style, 0, 0, 0, nullptr);
    SetupNumberBoxes();
    CheckDlgButton(IDC_RESAMPLE_SAME_RES, BST_CHECKED);
    CheckDlgButton(IDC_RESAMPLE_KEEP, BST_CHECKED);
    --m_updating;
    return TRUE;
}

void ResampleDialog::SetupNumberBoxes() {
    const HWND h = m_hWnd;
    NumboxSetup(h, IDC_RESAMPLE_WIDTH, m_newWidth * 0.05, m_newWidth, m_newWidth, kFltUnitKinds, m_unit,
                m_newXRes * kReferencePerDpi, 1.0, m_unit);
    NumboxSetDecimals(h, IDC_RESAMPLE_WIDTH, 2);
    NumboxSetup(h, IDC_RESAMPLE_HEIGHT, m_newHeight * 0.05, m_newHeight, m_newHeight, kFltUnitKinds, m_unit,
                m_newYRes * kReferencePerDpi, 1.0, m_unit);
    NumboxSetDecimals(h, IDC_RESAMPLE_HEIGHT, 2);
    NumboxSetup(h, IDC_RESAMPLE_WIDTH_PERCENT, 5.0, 100.0, m_widthPercent, nullptr, UNIT_PLAIN_16, 0.0, 1.0, -1);
    NumboxSetup(h, IDC_RESAMPLE_HEIGHT_PERCENT, 5.0, 100.0, m_heightPercent, nullptr, UNIT_PLAIN_16, 0.0, 1.0, -1);
    NumboxSetup(h, IDC_RESAMPLE_XRES, 0.0, m_sourceXRes, m_newXRes, nullptr, UNIT_PLAIN_16, 0.0, 1.0, -1);
    NumboxSetup(h, IDC_RESAMPLE_YRES, 0.0, m_sourceYRes, m_newYRes, nullptr, UNIT_PLAIN_16, 0.0, 1.0, -1);
}

void ResampleDialog::ChangeUnit(int32_t unit) {
    const int32_t old = m_unit;
    m_unit = unit;
    const double newX = m_newXRes * kReferencePerDpi, newY = m_newYRes * kReferencePerDpi;
    m_newWidth = UnitConvert(unit, old, newX, m_newWidth);
    m_newHeight = UnitConvert(unit, old, newY, m_newHeight);
    m_sourceWidth = UnitConvert(unit, old, m_sourceXRes * kReferencePerDpi, m_sourceWidth);
    m_sourceHeight = UnitConvert(unit, old, m_sourceYRes * kReferencePerDpi, m_sourceHeight);
    const struct {
        int id;
        double reference, value;
    } boxes[2] = {{IDC_RESAMPLE_WIDTH, newX, m_newWidth}, {IDC_RESAMPLE_HEIGHT, newY, m_newHeight}};
    for (const auto &b : boxes) {
        if (WNumbox *box = NumboxFromItem(m_hWnd, b.id)) {
            box->SetConversion(NBX_CONV_REFERENCE, b.reference);
            box->SetUnit(unit);
        }
        NumboxSetValue(m_hWnd, b.id, b.value, unit);
    }
    m_sourceWidthText = Format("%.2f", m_sourceWidth);
    m_sourceHeightText = Format("%.2f", m_sourceHeight);
}

void ResampleDialog::UpdateAfterCommand() {
    double width = m_newWidth, height = m_newHeight;
    if (m_unit != UNIT_PIXEL) {
        width = UnitConvert(UNIT_PIXEL, m_unit, m_newXRes * kReferencePerDpi, width);
        height = UnitConvert(UNIT_PIXEL, m_unit, m_newYRes * kReferencePerDpi, height);
    }
    m_newMemoryText = MemoryText(std::floor(width + 0.5), std::floor(height + 0.5));
    UpdateData(FALSE);
}

BOOL ResampleDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (!m_hWnd || m_updating) return CDialog::OnCommand(wParam, lParam);
    m_keepProportions = IsDlgButtonChecked(IDC_RESAMPLE_KEEP) == BST_CHECKED;
    m_sameResolution = IsDlgButtonChecked(IDC_RESAMPLE_SAME_RES) == BST_CHECKED;
    if (id == IDC_RESAMPLE_HELP) {
        HelpShowContext(m_helpFile, m_hWnd, kResampleHelpContext);
        return CDialog::OnCommand(wParam, lParam);
    }
    const HWND h = m_hWnd;
    // A side given a percentage of the source: its box and its size follow.
    auto followPercent = [&](bool wide, double percent) {
        (wide ? m_widthPercent : m_heightPercent) = percent;
        NumboxSetValue(h, wide ? IDC_RESAMPLE_WIDTH_PERCENT : IDC_RESAMPLE_HEIGHT_PERCENT, percent, UNIT_PLAIN_16);
        double &size = wide ? m_newWidth : m_newHeight;
        size = percent * 0.01 * (wide ? m_sourceWidth : m_sourceHeight);
        NumboxSetValue(h, wide ? IDC_RESAMPLE_WIDTH : IDC_RESAMPLE_HEIGHT, size, m_unit);
    };
    ++m_updating;
    const bool box = FltIsBoxNotification(code);
    bool resend = false;
    if (box && (id == IDC_RESAMPLE_WIDTH_PERCENT || id == IDC_RESAMPLE_HEIGHT_PERCENT)) {
        const bool wide = id == IDC_RESAMPLE_WIDTH_PERCENT;
        const double percent = BoxValue(h, id, UNIT_PLAIN_16);
        (wide ? m_widthPercent : m_heightPercent) = percent;
        double &size = wide ? m_newWidth : m_newHeight;
        size = percent * 0.01 * (wide ? m_sourceWidth : m_sourceHeight);
        NumboxSetValue(h, wide ? IDC_RESAMPLE_WIDTH : IDC_RESAMPLE_HEIGHT, size, m_unit);
        if (m_keepProportions) followPercent(!wide, percent);
    } else if (box && (id == IDC_RESAMPLE_WIDTH || id == IDC_RESAMPLE_HEIGHT)) {
        const bool wide = id == IDC_RESAMPLE_WIDTH;
        double &size = wide ? m_newWidth : m_newHeight;
        size = BoxValue(h, id, m_unit);
        double &percent = wide ? m_widthPercent : m_heightPercent;
        percent = size * 100.0 / (wide ? m_sourceWidth : m_sourceHeight);
        NumboxSetValue(h, wide ? IDC_RESAMPLE_WIDTH_PERCENT : IDC_RESAMPLE_HEIGHT_PERCENT, percent, UNIT_PLAIN_16);
        if (m_keepProportions) followPercent(!wide, percent);
    } else if (box && (id == IDC_RESAMPLE_XRES || id == IDC_RESAMPLE_YRES)) {
        const bool wide = id == IDC_RESAMPLE_XRES;
        const int value = static_cast<int>(std::floor(BoxValue(h, id, UNIT_PLAIN_16) + 0.5));
        (wide ? m_newXRes : m_newYRes) = value;
        if (m_sameResolution) {
            (wide ? m_newYRes : m_newXRes) = value;
            NumboxSetValue(h, wide ? IDC_RESAMPLE_YRES : IDC_RESAMPLE_XRES, value, UNIT_PLAIN_16);
        }
    } else if (id == IDC_RESAMPLE_UNITS && code == CBN_SELCHANGE) {
        const int index = static_cast<int>(::SendDlgItemMessageA(h, IDC_RESAMPLE_UNITS, CB_GETCURSEL, 0, 0));
        if (index >= 0 && index < 8 && kFltUnitKinds[index] != m_unit) ChangeUnit(kFltUnitKinds[index]);
    } else if (id == IDC_RESAMPLE_KEEP && code == BN_CLICKED) {
        m_heightPercent = m_widthPercent;
        NumboxSetValue(h, IDC_RESAMPLE_HEIGHT_PERCENT, m_widthPercent, UNIT_PLAIN_16);
        resend = true;
    } else if (id == IDC_RESAMPLE_SAME_RES && code == BN_CLICKED) {
        m_newYRes = m_newXRes;
        NumboxSetValue(h, IDC_RESAMPLE_YRES, m_newXRes, UNIT_PLAIN_16);
    }
    --m_updating;
    if (resend)
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_RESAMPLE_WIDTH_PERCENT, NBXN_COMMIT),
                       reinterpret_cast<LPARAM>(::GetDlgItem(h, IDC_RESAMPLE_WIDTH_PERCENT)));
    UpdateAfterCommand();
    return CDialog::OnCommand(wParam, lParam);
}


void ResampleDialog::OnOK() {
    double width = m_newWidth, height = m_newHeight;
    if (m_unit != UNIT_PIXEL) {
        width = UnitConvert(UNIT_PIXEL, m_unit, m_newXRes * kReferencePerDpi, width);
        height = UnitConvert(UNIT_PIXEL, m_unit, m_newYRes * kReferencePerDpi, height);
    }
    if (m_request) {
        m_request->rect[2] = static_cast<int32_t>(width - 0.5);
        m_request->rect[3] = static_cast<int32_t>(height - 0.5);
        m_request->xResolution = static_cast<uint32_t>(m_newXRes * kRequestPerDpi + 0.5);
        m_request->yResolution = static_cast<uint32_t>(m_newYRes * kRequestPerDpi + 0.5);
    }
    EndDialog(IDOK);
}
