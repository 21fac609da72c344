/* The raster options dialog: the size in pixels, resolution, colour mode and options of
 * a drawing imported (or exported) as a picture. Pixels and resolution follow each
 * other while the user edits; the memory the picture needs is shown; the choices are
 * remembered in the request's settings file. */
#ifndef NORVA_FILTERS_UI_RASTEROPTS_H
#define NORVA_FILTERS_UI_RASTEROPTS_H

#include <cstdint>

#include "classlib/classlib.h"
#include "filters/filters.h"

/* Template, controls and texts of the resource library. */
enum : int {
    IDD_RASTER_OPTIONS = 24847,
    IDC_RASTER_SMOOTHING = 147,
    IDC_RASTER_MODE = 165,
    IDC_RASTER_SIZE_PRESET = 166,
    IDC_RASTER_WIDTH = 169,
    IDC_RASTER_HEIGHT = 170,
    IDC_RASTER_XRES = 174,
    IDC_RASTER_YRES = 175,
    IDC_RASTER_IDENTICAL = 178,
    IDC_RASTER_MEMORY = 180,
    IDC_RASTER_YRES_TEXT = 226,
    IDC_RASTER_XRES_TEXT = 227,
    IDC_RASTER_THIRD = 268,
    IDC_RASTER_RES_PRESET = 270,
    IDC_RASTER_HELP = 60049,
};

/* Size presets and the resolution preset that means "custom". */
enum : int { RASTER_SIZE_FROM_RESOLUTION = 0, RASTER_SIZE_CUSTOM = 4, RASTER_RES_CUSTOM = 6 };

/* Bits per pixel of colour modes 0 to 5 (0 for others). */
int RasterModeDepth(int mode);
/* Bytes of a picture in a colour mode: (((depth x width + 3) down to a multiple of 4)
 * x height) / 8. */
double RasterMemoryBytes(int mode, double width, double height);
/* The number with a comma between groups of three digits ("125,000"). */
void RasterGroupDigits(double value, char *buffer, int size);

class CRasterOptionsDlg : public CDialog {
public:
    /* kind 1: an import (every colour mode); else an export offering the modes of the
     * request's filter. */
    CRasterOptionsDlg(const FilterRequest *request, int kind);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    /* Runs the dialog modally (through the run seam); 1 for OK. */
    int Run();

    CComboBox m_modeCombo;
    CComboBox m_sizeCombo;
    CComboBox m_resolutionCombo;
    CString m_memoryText;
    CString m_xResolutionText = "300";
    CString m_yResolutionText = "300";
    int m_sizePreset = RASTER_SIZE_FROM_RESOLUTION;
    int m_smoothing = 1;
    int m_identical = 0;
    FilterRequest m_request;
    int m_modes[7] = {};       /* the modes shown, in combo order */
    int m_modeCount = 0;
    int m_mode = 0;
    int m_resolutionPreset = 0;
    int m_third = 1;
    int m_kind = 1;
    double m_width = 4800;
    double m_height = 4800;
    double m_xResolution = 300;
    double m_yResolution = 300;
    float m_inchesWide = 0;
    float m_inchesHigh = 0;

private:
    void ReadSettings();
    void WriteSettings();
    void SizeFromResolution();
    void ShowValues();
    void UpdateSmoothing();
    void UpdateMemory();
    double BoxValue(int id);
    int m_updating = 0;
    char m_helpFile[261] = {};
};

/* The road by which Run shows the dialog, so that a test can answer in the user's
 * place; null restores DoModal. Answers the previous runner. */
typedef int (*RasterDialogRunner)(CDialog &dialog);
RasterDialogRunner RasterSetDialogRunner(RasterDialogRunner runner);

#endif
