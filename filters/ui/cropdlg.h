/* The crop dialog: a reduced picture of a raster file in a crop window, and four
 * number boxes, to choose the part of the picture to import. On OK the request's
 * rectangle (+100..+112) holds the inclusive crop rectangle in picture pixels. */
#ifndef NORVA_FILTERS_UI_CROPDLG_H
#define NORVA_FILTERS_UI_CROPDLG_H

#include <cstdint>

#include "classlib/classlib.h"
#include "filters/filters.h"
#include "filters/ui/fltdlgpriv.h"
#include "filters/ui/resampledlg.h" /* FltSetActionDialogRunner */
#include "resources/resource.h"

struct BmpImage;
struct BmpDisplay;
struct BmpPalette;

/* Controls of the template. */
enum : int {
    IDC_CROP_WIDTH_LABEL = 100,
    IDC_CROP_WIDTH = 101,
    IDC_CROP_HEIGHT = 102,
    IDC_CROP_HEIGHT_LABEL = 103,
    IDC_CROP_TOP_LABEL = 104,
    IDC_CROP_LEFT_LABEL = 105,
    IDC_CROP_TOP = 106,
    IDC_CROP_LEFT = 107,
    IDC_CROP_WINDOW = 108,
    IDC_CROP_UNITS = 110,
    IDC_CROP_RESET = 111,
    IDC_CROP_FILE = 113,
    IDC_CROP_BYTES = 114,
    IDC_CROP_HELP = 60049,
};

/* The filter calls by which the dialog reads its picture; tests put their own in. */
struct CropPictureSource {
    int (*openFile)(FilterRequest *request);
    int (*prepareImport)(FilterRequest *request);
    int (*importFile)(FilterRequest *request);
    int (*closeFile)(FilterRequest *request);
};
/* Installs a source (null: the filter API); answers the previous one. */
const CropPictureSource *CropSetPictureSource(const CropPictureSource *source);

/* DoModal answers IDOK when the request's rectangle was set. */
class CropDialog : public FltActionDialog {
public:
    explicit CropDialog(FilterRequest *request, CWnd *parent = nullptr);
    ~CropDialog() override;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    /* Shows the selection in every number box but `except` (0: all) and its size. */
    void UpdateNumbers(int except);

    char m_fileText[64] = {};
    int32_t m_width = 0, m_height = 0;
    uint32_t m_xResolution = 0, m_yResolution = 0;
    int32_t *m_rect = nullptr;
    BmpDisplay *m_display = nullptr;  /* owned */
    int32_t m_bitsPerPixel = 0;
    int32_t m_unit = 6;
    BmpImage *m_preview = nullptr;    /* owned: the imported picture */
    BmpImage *m_preview8 = nullptr;   /* owned: its 8-bit copy, for 1 and 4 bits */
    BmpPalette *m_palette8 = nullptr; /* owned: the copy's palette */

private:
    bool LoadPicture();
    void Fail();
    int m_ready = 0;
    int m_classRegistered = 0;
};

#endif
