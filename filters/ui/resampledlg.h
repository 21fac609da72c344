/* The resample dialog: a raster picture imported smaller or at a lower resolution.
 * It runs on a request opened by FltOpenFile; on OK the request's right and bottom
 * (+108, +112) hold the new size in pixels less one and its resolutions (+40, +44)
 * the new ones. */
#ifndef NORVA_FILTERS_UI_RESAMPLEDLG_H
#define NORVA_FILTERS_UI_RESAMPLEDLG_H

#include <cstdint>

#include "classlib/classlib.h"
#include "filters/filters.h"
#include "filters/ui/fltdlgpriv.h"
#include "resources/resource.h"

/* Controls of the template. */
enum : int {
    IDC_RESAMPLE_WIDTH_PERCENT = 108,
    IDC_RESAMPLE_HEIGHT_PERCENT = 116,
    IDC_RESAMPLE_SOURCE_HEIGHT = 119,
    IDC_RESAMPLE_SOURCE_WIDTH = 120,
    IDC_RESAMPLE_SOURCE_MEMORY = 122,
    IDC_RESAMPLE_FILE = 123,
    IDC_RESAMPLE_WIDTH = 125,
    IDC_RESAMPLE_HEIGHT = 127,
    IDC_RESAMPLE_UNITS = 129,
    IDC_RESAMPLE_SOURCE_YRES = 133,
    IDC_RESAMPLE_MEMORY = 134,
    IDC_RESAMPLE_KEEP = 135,
    IDC_RESAMPLE_SOURCE_XRES = 136,
    IDC_RESAMPLE_XRES = 138,
    IDC_RESAMPLE_YRES = 140,
    IDC_RESAMPLE_SAME_RES = 142,
    IDC_RESAMPLE_HELP = 60049,
};

/* Bytes of a picture without row padding: (width + 7) / 8 per row at 1 bit, (width +
 * 1) / 2 at 4, width, 2, 3 or 4 times width at 8, 16, 24, 32; 0 for other depths. */
int64_t RowBytesTimesHeight(int32_t width, int32_t height, int32_t depth);

class ResampleDialog : public FltActionDialog {
public:
    explicit ResampleDialog(FilterRequest *request, CWnd *parent = nullptr);
    ~ResampleDialog() override;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    void SetupNumberBoxes();

    int m_keepProportions = 1;
    int m_sameResolution = 1;
    CString m_fileText, m_newMemoryText, m_sourceHeightText, m_sourceXResText, m_sourceMemoryText,
        m_sourceYResText, m_sourceWidthText;
    double m_sourceHeight = 0, m_sourceWidth = 0;
    int m_sourceXRes = 0, m_sourceYRes = 0;
    int32_t m_unit = 6;
    double m_newHeight = 0, m_newWidth = 0;
    double m_heightPercent = 100.0, m_widthPercent = 100.0;
    int m_newXRes = 0, m_newYRes = 0;

protected:
    /* DoModal: IDOK when the request was updated. A picture with no width or height is
     * not shown: the percentages would have nothing to divide by. */
    bool CanShow() const override;

private:
    void UpdateAfterCommand();
    void ChangeUnit(int32_t unit);
    CString MemoryText(double width, double height) const;
    int m_updating = 0;
};

/* How FltActionDialog::DoModal runs the dialog, so that a test can act in the user's
 * place; null restores the platform's modal run. Answers the previous runner. */
typedef int (*FltActionDialogRunner)(CDialog &dialog);
FltActionDialogRunner FltSetActionDialogRunner(FltActionDialogRunner runner);
/* Runs the dialog through the runner (the resource library as resource module). */
int FltRunActionDialog(CDialog &dialog);

#endif
