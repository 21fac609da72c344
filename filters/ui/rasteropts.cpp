/*
 * Asks for the pixel size, resolution and colour mode of a picture, keeping the choices in the
 * dialog's public members for the caller to read after Run answers 1. The constructor copies the
 * request, loads the saved choices and works out the drawing's size in inches; OnInitDialog then
 * fills the controls from the members. While the dialog is open, OnCommand carries each edit into
 * the members, recalculates what depends on it and writes the result back, with m_updating held
 * above zero so that the dialog's own writes are not taken for edits. OnOK reads the controls a
 * last time and saves them if the request names a settings file.
 */
#include "filters/ui/rasteropts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "filters/filters.h"
#include "filters/ui/fltdlgpriv.h"
#include "ui/framework/framework.h"
#include "base/base.h"

namespace {

constexpr int kModeText[6] = {24916, 24918, 24917, 24919, 24920, 24921};
// Indexed by mode, like kModeText: a mode is offered when its bit is set in the filter's flags.
// The bits do not follow the mode order, so a new mode needs its entry at the same place in both
// tables and in RasterModeDepth.
constexpr uint32_t kModeFilterFlag[6] = {0x1, 0x2, 0x80, 0x4, 0x10, 0x40};
// Indexed by the size combo's selection. Row 0 is only a filler, because that entry computes the
// size from the resolution; the custom entry, 4, has no row and must not be looked up.
constexpr double kPresetSize[4][2] = {{0, 0}, {640, 480}, {800, 600}, {1024, 768}};
// Horizontal, then vertical resolution, in the order of the combo's first six entries. Row 4 has
// unequal values, so a preset can set the two boxes differently.
constexpr double kPresetResolution[6][2] = {{300, 300}, {200, 200}, {150, 150}, {75, 75}, {200, 100}, {100, 100}};
constexpr DWORD kRasterHelpContext = 36500;
constexpr double kMostPixels = 100000, kMostResolution = 10000;

enum : int {
    IDS_TITLE_IMPORT = 24901,
    IDS_TITLE_EXPORT = 24902,
    IDS_SIZE_PRESET_FIRST = 24938,
    IDS_CUSTOM = 24942,
    IDS_SECTION = 24954,
    IDS_KEY_SMOOTHING = 24955,
    IDS_KEY_SIZE_PRESET = 24956,
    IDS_KEY_IDENTICAL = 24957,
    IDS_KEY_XRES = 24958,
    IDS_KEY_YRES = 24959,
    IDS_KEY_WIDTH = 24960,
    IDS_KEY_HEIGHT = 24961,
    IDS_KEY_THIRD = 24962,
    IDS_KEY_RES_PRESET = 24963,
    IDS_RES_PRESET_FIRST = 24964,
    IDS_KEY_MODE = 24970,
};

RasterDialogRunner g_rasterRunner;

// The request carries the file name's address as an integer. Zero becomes null, which callers take
// to mean that nothing is loaded or saved.
const char *SettingsFile(const FilterRequest &request) {
    return reinterpret_cast<const char *>(static_cast<uintptr_t>(request.settingsFile));
}

}  // namespace

int RasterModeDepth(int mode) {
    static const int kDepth[6] = {1, 4, 8, 8, 24, 32};
    return mode >= 0 && mode < 6 ? kDepth[mode] : 0;
}

// Works in doubles because large sizes pass 32 bits: 100000 x 100000 at 32 bits per pixel is
// 40,000,000,000 bytes. Rounding a row up to four bits matters only for mode 0, as the other
// depths are multiples of four: 5 pixels count as 8 bits. An unknown mode has depth 0 and gives 0
// bytes.
double RasterMemoryBytes(int mode, double width, double height) {
    const double bits = std::floor((RasterModeDepth(mode) * std::floor(width) + 3) / 4) * 4;
    return std::floor(bits * std::floor(height) / 8);
}

void RasterGroupDigits(double value, char *buffer, int size) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", value < 0 ? 0.0 : value);
    const int n = static_cast<int>(std::strlen(digits));
    int out = 0;
    for (int i = 0; i < n && out < size - 1; ++i) {
        // A comma goes before a digit when the digits still to write, this one included, are a
        // multiple of three: 1234567 gets one at i = 1 (six left) and at i = 4 (three left). A
        // short buffer cuts the text off but still leaves room for the terminator.
        if (i > 0 && (n - i) % 3 == 0) {
            buffer[out++] = ',';
            if (out >= size - 1) break;
        }
        buffer[out++] = digits[i];
    }
    if (size > 0) buffer[out < size ? out : size - 1] = 0;
}

// A null request leaves the copy zeroed. The order matters: SizeFromResolution needs both the
// saved resolution and the inches, and it replaces any saved width and height when the size
// follows the resolution.
CRasterOptionsDlg::CRasterOptionsDlg(const FilterRequest *request, int kind) : CDialog(IDD_RASTER_OPTIONS) {
    std::memset(&m_request, 0, sizeof m_request);
    if (request) m_request = *request;
    m_kind = kind;
    if (SettingsFile(m_request)) ReadSettings();
    // The rectangle has 254000 units to the inch, so a span of 2540000 is 10 inches, or 3000
    // pixels at 300. The absolute value accepts edges given in either order.
    m_inchesWide = static_cast<float>(std::fabs((static_cast<double>(m_request.rect[2]) - m_request.rect[0]) / 254000));
    m_inchesHigh = static_cast<float>(std::fabs((static_cast<double>(m_request.rect[1]) - m_request.rect[3]) / 254000));
    if (m_sizePreset == RASTER_SIZE_FROM_RESOLUTION) SizeFromResolution();
}

// Each member's present value is the fallback, so a missing key keeps the default from the class.
void CRasterOptionsDlg::ReadSettings() {
    const char *file = SettingsFile(m_request);
    const CString section = FltDialogText(IDS_SECTION);
    auto read = [&](int key, int fallback) {
        return static_cast<int>(GetPrivateProfileIntA(section, FltDialogText(key), fallback, file));
    };
    m_smoothing = read(IDS_KEY_SMOOTHING, m_smoothing);
    m_sizePreset = read(IDS_KEY_SIZE_PRESET, m_sizePreset);
    m_identical = read(IDS_KEY_IDENTICAL, m_identical);
    m_xResolution = read(IDS_KEY_XRES, static_cast<int>(m_xResolution));
    m_yResolution = read(IDS_KEY_YRES, static_cast<int>(m_yResolution));
    m_width = read(IDS_KEY_WIDTH, static_cast<int>(m_width));
    m_height = read(IDS_KEY_HEIGHT, static_cast<int>(m_height));
    m_third = read(IDS_KEY_THIRD, m_third);
    m_resolutionPreset = read(IDS_KEY_RES_PRESET, m_resolutionPreset);
    m_mode = read(IDS_KEY_MODE, m_mode);
    // An unknown size preset becomes custom, which keeps the width and height just read. The mode
    // and resolution preset are not checked here; OnInitDialog deals with values it cannot show.
    if (m_sizePreset < 0 || m_sizePreset > RASTER_SIZE_CUSTOM) m_sizePreset = RASTER_SIZE_CUSTOM;
    if (m_xResolution < 1) m_xResolution = 300;
    if (m_yResolution < 1) m_yResolution = 300;
}

void CRasterOptionsDlg::WriteSettings() {
    const char *file = SettingsFile(m_request);
    const CString section = FltDialogText(IDS_SECTION);
    auto write = [&](int key, double value) {
        char text[32];
        // Stored as whole numbers because ReadSettings reads integers; 299.6 is saved as 300.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(value)));
        WritePrivateProfileStringA(section, FltDialogText(key), text, file);
    };
    write(IDS_KEY_SMOOTHING, m_smoothing);
    write(IDS_KEY_SIZE_PRESET, m_sizePreset);
    write(IDS_KEY_IDENTICAL, m_identical);
    write(IDS_KEY_XRES, m_xResolution);
    write(IDS_KEY_YRES, m_yResolution);
    write(IDS_KEY_WIDTH, m_width);
    write(IDS_KEY_HEIGHT, m_height);
    write(IDS_KEY_THIRD, m_third);
    write(IDS_KEY_RES_PRESET, m_resolutionPreset);
    write(IDS_KEY_MODE, m_mode);
}

// Rounds to the nearest pixel: 1.25 inches at 150 is 187.5, which becomes 188.
void CRasterOptionsDlg::SizeFromResolution() {
    m_width = std::floor(m_xResolution * m_inchesWide + 0.5);
    m_height = std::floor(m_yResolution * m_inchesHigh + 0.5);
}

BOOL CRasterOptionsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    HelpGetFilePath(m_helpFile, sizeof m_helpFile);
    ModifyStyleEx(0, WS_EX_CONTEXTHELP);
    SetWindowText(FltDialogText(m_kind == 1 ? IDS_TITLE_IMPORT : IDS_TITLE_EXPORT));
    // Filling the controls can send notifications, and OnCommand passes them to the base class
    // while this is above zero. It is a count, not a flag, since ShowValues raises it again
    // inside; each early return below has to lower it.
    ++m_updating;
    const int boxes[4] = {IDC_RASTER_WIDTH, IDC_RASTER_HEIGHT, IDC_RASTER_XRES, IDC_RASTER_YRES};
    for (int id : boxes) {
        if (!NumboxInitialize(m_hWnd, id, NBX_NOUNITMENU, 0, 0, 0, nullptr)) {
            --m_updating;
            // Ending with IDCANCEL makes Run answer 0, so the caller sees a failed setup as a
            // cancelled dialog.
            EndDialog(IDCANCEL);
            return TRUE;
        }
        const double most = id == IDC_RASTER_WIDTH || id == IDC_RASTER_HEIGHT ? kMostPixels : kMostResolution;
        NumboxSetup(m_hWnd, id, 1, most, 1, nullptr, UNIT_PLAIN_21, 0.0, 1, UNIT_PLAIN_21);
        NumboxSetDecimals(m_hWnd, id, 10000);
    }
    m_modeCombo.Attach(::GetDlgItem(m_hWnd, IDC_RASTER_MODE));
    m_sizeCombo.Attach(::GetDlgItem(m_hWnd, IDC_RASTER_SIZE_PRESET));
    m_resolutionCombo.Attach(::GetDlgItem(m_hWnd, IDC_RASTER_RES_PRESET));

    // The import value covers every bit in kModeFilterFlag; an export narrows it to the flags of
    // the request's filter.
    uint32_t offered = 0xFF;
    if (m_kind != 1) {
        FilterDescription description = {};
        if (!FltGetFilterInfo(m_request.formatId, &description)) {
            --m_updating;
            EndDialog(IDCANCEL);
            return TRUE;
        }
        offered = description.flags;
    }
    m_modeCount = 0;
    int selected = 0;
    for (int mode = 0; mode < 6; ++mode) {
        if (!(offered & kModeFilterFlag[mode])) continue;
        const int index = m_modeCombo.AddString(FltDialogText(kModeText[mode]));
        m_modeCombo.SetItemData(index, static_cast<DWORD_PTR>(mode));
        // This is the position in the combo, not the mode number: with modes 0, 2 and 5 offered,
        // mode 5 is position 2. A saved mode that is not offered leaves position 0, so the first
        // offered mode is taken. Later lookups go through m_modes, which relies on the combo
        // keeping the order in which strings were added.
        if (mode == m_mode) selected = m_modeCount;
        m_modes[m_modeCount++] = mode;
    }
    m_mode = m_modeCount ? m_modes[selected] : 0;
    m_modeCombo.SetCurSel(selected);
    for (int i = 0; i < 5; ++i) m_sizeCombo.AddString(FltDialogText(IDS_SIZE_PRESET_FIRST + i));
    m_sizeCombo.SetCurSel(m_sizePreset);
    for (int i = 0; i < 6; ++i) m_resolutionCombo.AddString(FltDialogText(IDS_RES_PRESET_FIRST + i));
    m_resolutionCombo.AddString(FltDialogText(IDS_CUSTOM));
    m_resolutionCombo.SetCurSel(m_resolutionPreset >= 0 && m_resolutionPreset <= 5 ? m_resolutionPreset
                                                                                   : RASTER_RES_CUSTOM);
    CheckDlgButton(IDC_RASTER_THIRD, m_third ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_RASTER_IDENTICAL, m_identical ? BST_CHECKED : BST_UNCHECKED);
    ShowValues();
    UpdateSmoothing();
    --m_updating;
    UpdateMemory();
    return TRUE;
}

// Holds m_updating itself, so that setting one box cannot make OnCommand read the others back
// before they have their new values.
void CRasterOptionsDlg::ShowValues() {
    ++m_updating;
    NumboxSetValue(m_hWnd, IDC_RASTER_WIDTH, m_width, UNIT_PLAIN_21);
    NumboxSetValue(m_hWnd, IDC_RASTER_HEIGHT, m_height, UNIT_PLAIN_21);
    NumboxSetValue(m_hWnd, IDC_RASTER_XRES, m_xResolution, UNIT_PLAIN_21);
    NumboxSetValue(m_hWnd, IDC_RASTER_YRES, m_yResolution, UNIT_PLAIN_21);
    --m_updating;
}

void CRasterOptionsDlg::UpdateSmoothing() {
    const HWND box = ::GetDlgItem(m_hWnd, IDC_RASTER_SMOOTHING);
    // In these modes the box is cleared and disabled, but m_smoothing keeps its value, so changing
    // back to another mode shows the earlier choice again.
    const bool off = m_mode == 2 || m_mode == 4 || m_mode == 5;
    CheckDlgButton(IDC_RASTER_SMOOTHING, !off && m_smoothing ? BST_CHECKED : BST_UNCHECKED);
    ::EnableWindow(box, !off);
}

void CRasterOptionsDlg::UpdateMemory() {
    char number[64];
    RasterGroupDigits(RasterMemoryBytes(m_mode, m_width, m_height), number, sizeof number);
    char text[160];
    std::snprintf(text, sizeof text, "%s %s", number, static_cast<const char *>(FltDialogText(IDS_FLT_MEMORY_UNIT)));
    m_memoryText = text;
    ::SetDlgItemTextA(m_hWnd, IDC_RASTER_MEMORY, text);
}

double CRasterOptionsDlg::BoxValue(int id) { return NumboxGetValue(m_hWnd, id, UNIT_PLAIN_21); }

// Cases that end in break finish by refreshing the memory text. Other controls and notification
// codes go to the base class, which is how OK and Cancel get there.
BOOL CRasterOptionsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (m_updating) return CDialog::OnCommand(wParam, lParam);
    bool changed = true;
    switch (id) {
    case IDC_RASTER_SIZE_PRESET:
        if (code != CBN_SELCHANGE) return CDialog::OnCommand(wParam, lParam);
        m_sizePreset = m_sizeCombo.GetCurSel();
        if (m_sizePreset == RASTER_SIZE_FROM_RESOLUTION) {
            SizeFromResolution();
        } else if (m_sizePreset >= 1 && m_sizePreset <= 3) {
            m_width = kPresetSize[m_sizePreset][0];
            m_height = kPresetSize[m_sizePreset][1];
        }
        ShowValues();
        break;
    case IDC_RASTER_RES_PRESET: {
        if (code != CBN_SELCHANGE) return CDialog::OnCommand(wParam, lParam);
        const int preset = m_resolutionCombo.GetCurSel();
        m_resolutionPreset = preset;
        if (preset >= 0 && preset <= 5) {
            m_xResolution = kPresetResolution[preset][0];
            m_yResolution = kPresetResolution[preset][1];
            // Only a size tied to the resolution moves with it; a fixed 800 x 600 or a custom size
            // stays.
            if (m_sizePreset == RASTER_SIZE_FROM_RESOLUTION) SizeFromResolution();
            ShowValues();
        }
        break;
    }
    case IDC_RASTER_IDENTICAL:
        if (code != BN_CLICKED) return CDialog::OnCommand(wParam, lParam);
        m_identical = IsDlgButtonChecked(IDC_RASTER_IDENTICAL) == BST_CHECKED;
        if (m_identical) {
            m_yResolution = m_xResolution;
            if (m_sizePreset == RASTER_SIZE_FROM_RESOLUTION) SizeFromResolution();
            ShowValues();
        }
        break;
    case IDC_RASTER_WIDTH:
    case IDC_RASTER_HEIGHT:
        if (code != NBXN_COMMIT) return CDialog::OnCommand(wParam, lParam);
        m_width = BoxValue(IDC_RASTER_WIDTH);
        m_height = BoxValue(IDC_RASTER_HEIGHT);
        // A typed size breaks the tie to the resolution. Without the switch to custom, the next
        // resolution change would overwrite what the user entered.
        m_sizePreset = RASTER_SIZE_CUSTOM;
        m_sizeCombo.SetCurSel(RASTER_SIZE_CUSTOM);
        break;
    case IDC_RASTER_XRES:
    case IDC_RASTER_YRES:
        if (code != NBXN_COMMIT) return CDialog::OnCommand(wParam, lParam);
        m_xResolution = BoxValue(IDC_RASTER_XRES);
        m_yResolution = BoxValue(IDC_RASTER_YRES);
        m_resolutionPreset = RASTER_RES_CUSTOM;
        m_resolutionCombo.SetCurSel(RASTER_RES_CUSTOM);
        // The box just edited wins: with 300 in both, typing 150 in the vertical one sets both to
        // 150. This has to come before the size is recalculated, which uses both values.
        if (m_identical) {
            if (id == IDC_RASTER_XRES) m_yResolution = m_xResolution;
            else m_xResolution = m_yResolution;
        }
        if (m_sizePreset == RASTER_SIZE_FROM_RESOLUTION) SizeFromResolution();
        ShowValues();
        break;
    case IDC_RASTER_MODE: {
        if (code != CBN_SELCHANGE) return CDialog::OnCommand(wParam, lParam);
        const int index = m_modeCombo.GetCurSel();
        // No selection gives index -1, and the mode then stays as it was.
        if (index >= 0 && index < m_modeCount) m_mode = m_modes[index];
        UpdateSmoothing();
        break;
    }
    case IDC_RASTER_SMOOTHING:
        if (code != BN_CLICKED) return CDialog::OnCommand(wParam, lParam);
        m_smoothing = IsDlgButtonChecked(IDC_RASTER_SMOOTHING) == BST_CHECKED;
        break;
    case IDC_RASTER_HELP:
        HelpShowContext(m_helpFile, m_hWnd, kRasterHelpContext);
        return TRUE;
    default:
        changed = false;
        break;
    }
    if (!changed) return CDialog::OnCommand(wParam, lParam);
    UpdateMemory();
    return TRUE;
}

LRESULT CRasterOptionsDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_HELP:
    case WM_CONTEXTMENU:
        HelpShowContext(m_helpFile, m_hWnd, IDD_RASTER_OPTIONS);
        return TRUE;
    // The combo wrappers are members and outlive the window, so they let go of their handles here.
    // Anything needed from them must be read before this, as OnOK does.
    case WM_DESTROY:
        m_modeCombo.Detach();
        m_sizeCombo.Detach();
        m_resolutionCombo.Detach();
        break;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// Reads every control again instead of relying on the notifications handled so far. The
// IDC_RASTER_THIRD check box has no case in OnCommand, so this is the only place its state is
// taken over.
void CRasterOptionsDlg::OnOK() {
    m_width = BoxValue(IDC_RASTER_WIDTH);
    m_height = BoxValue(IDC_RASTER_HEIGHT);
    m_xResolution = BoxValue(IDC_RASTER_XRES);
    m_yResolution = BoxValue(IDC_RASTER_YRES);
    const int index = m_modeCombo.GetCurSel();
    if (index >= 0 && index < m_modeCount) m_mode = m_modes[index];
    m_third = IsDlgButtonChecked(IDC_RASTER_THIRD) == BST_CHECKED;
    m_sizePreset = m_sizeCombo.GetCurSel();
    m_resolutionPreset = m_resolutionCombo.GetCurSel();
    m_identical = IsDlgButtonChecked(IDC_RASTER_IDENTICAL) == BST_CHECKED;
    const HWND smoothing = ::GetDlgItem(m_hWnd, IDC_RASTER_SMOOTHING);
    // A disabled box counts as off, so accepting mode 2, 4 or 5 also saves smoothing as 0.
    m_smoothing = ::IsWindowEnabled(smoothing) && IsDlgButtonChecked(IDC_RASTER_SMOOTHING) == BST_CHECKED;
    if (SettingsFile(m_request)) WriteSettings();
    EndDialog(IDOK);
}

// The resource library must be the resource module while the dialog is created, because its
// template is there. The caller's module is put back whatever the outcome, and any result except
// IDOK counts as cancelled.
int CRasterOptionsDlg::Run() {
    const HINSTANCE savedModule = AfxGetResourceHandle();
    AfxSetResourceHandle(UtilGetResourceModule());
    const int result = g_rasterRunner ? g_rasterRunner(*this) : static_cast<int>(DoModal());
    AfxSetResourceHandle(savedModule);
    return result == IDOK ? 1 : 0;
}

RasterDialogRunner RasterSetDialogRunner(RasterDialogRunner runner) {
    return std::exchange(g_rasterRunner, runner);
}
