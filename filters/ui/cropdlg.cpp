/*
 * Lets the user choose the part of a picture to import, either in a preview or by numbers.
 * LoadPicture drives the filter through a replaceable set of calls to get a small preview;
 * OnInitDialog puts it into the crop window and sets up the four number boxes. From then on the
 * crop window holds the selection, in pixels of the full picture: OnCommand passes edits to it and
 * UpdateNumbers reads it back into the boxes. m_ready keeps the boxes' own notifications from
 * being taken for user edits. OnOK copies the selection into the request's rectangle.
 */
#include "filters/ui/cropdlg.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "filters/filters.h"
#include "filters/ui/fltdlgpriv.h"
#include "ui/framework/framework.h"
#include "filters/ui/selimage.h"
#include "base/base.h"

namespace {

constexpr DWORD kCropHelpContext = 36300;
constexpr uint32_t kMostSelectionBytes = 1000000000;
constexpr uint32_t kFormatMultiPage = 0x304, kFormatOwn = 0x700;

const CropPictureSource kFilterApi = {
    [](FilterRequest *r) { return FltOpenFile(r); },
    [](FilterRequest *r) { return FltPrepareImport(r); },
    [](FilterRequest *r) { return FltImportFile(r); },
    [](FilterRequest *r) { return FltCloseFile(r); },
};
// Never null: either these filter calls or the set given to CropSetPictureSource.
const CropPictureSource *g_source = &kFilterApi;

/* A memory output leaves an indexed picture's colours in the request (red, green,
 * blue triples): the image gets them as its own palette. */
void AttachRequestPalette(BmpImage *image, const FilterRequest *request) {
    // An image that already has a palette keeps it, and pictures without indexed colours need
    // none.
    if (image->type != BMP_INDEXED || image->palette) return;
    const int count = static_cast<int>(request->paletteCount);
    const HGLOBAL block = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(request->palette));
    const uint8_t *rgb = block ? static_cast<const uint8_t *>(::GlobalLock(block)) : nullptr;
    BmpPalette *palette = nullptr;
    // A missing block or a count outside 1 to BMP_PALETTE_MAX leads to a default palette instead.
    // Entry 5 comes from bytes 15, 16 and 17.
    if (rgb && count > 0 && count <= BMP_PALETTE_MAX) {
        palette = BmpCreatePalette(BMP_PAL_COLOUR, count);
        for (int i = 0; palette && i < count; ++i)
            BmpSetPaletteEntry(palette, i, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
        if (palette) BmpPaletteClassify(palette);
    } else {
        // Up to 4 bits per pixel the standard 16 colours stand in, above that a grey ramp.
        palette = BmpCreatePalette(image->bitsPerPixel <= 4 ? BMP_PAL_STD16 : BMP_PAL_GREY_RAMP, 0);
    }
    if (rgb) ::GlobalUnlock(block);
    if (!palette) return;
    image->palette = palette;
    // From here on the palette counts as the image's own.
    image->flags &= ~BMP_PALETTE_NOT_OWNED;
}

}  // namespace

const CropPictureSource *CropSetPictureSource(const CropPictureSource *source) {
    // The built-in source is reported as null, so passing the returned value back in restores the
    // earlier state in either case.
    const CropPictureSource *previous = g_source == &kFilterApi ? nullptr : g_source;
    g_source = source ? source : &kFilterApi;
    return previous;
}

CropDialog::CropDialog(FilterRequest *request, CWnd *parent)
    : FltActionDialog(static_cast<UINT>(IDD_FLT_CROP), parent, request) {
    if (request) {
        // Points into the request, so what OnOK stores there reaches the caller without a further
        // copy.
        m_rect = request->rect;
        ShortenPathForDisplay(reinterpret_cast<const char *>(static_cast<uintptr_t>(request->fileName)), m_fileText,
                              31);
    }
    // The window classes must exist before the dialog is created, or its crop window and number
    // boxes could not be made.
    m_classRegistered = RegisterSelImageClass(UtilGetResourceModule());
    NumboxRegisterClass();
}

CropDialog::~CropDialog() {
    // Applies when the dialog window never got as far as WM_NCDESTROY, which clears the flag after
    // unregistering.
    if (m_classRegistered) UnregisterSelImageClass(UtilGetResourceModule());
    NumboxUnregisterClass();
    // The 8-bit copy was created on m_palette8, so it goes before the palette.
    if (m_preview8) BmpDestroy(m_preview8);
    if (m_palette8) BmpDestroyPalette(m_palette8);
    if (m_preview) BmpDestroy(m_preview);
    if (m_display) BmpDestroyDisplay(m_display);
}

void CropDialog::Fail() {
    if (m_request) m_request->errorNumber = FLT_ERR_CANCELLED;
    EndDialog(IDCANCEL);
}

// Opens the file, settles on a page, imports a preview fitted to the crop window and closes the
// file again. Each way out calls closeFile, even after a failed open. On success m_preview owns
// the image.
bool CropDialog::LoadPicture() {
    FilterRequest *r = m_request;
    const CropPictureSource &source = *g_source;
    r->flags = (r->flags & ~FLT_REQ_NO_RASTER_DIALOG) | FLT_REQ_PREVIEW;
    if (!source.openFile(r)) {
        source.closeFile(r);
        return false;
    }
    if (r->formatId == kFormatMultiPage) {
        r->page = 1;
    } else if (r->formatId == kFormatOwn && r->pageCount >= 2) {
        // Another page takes effect only with a new open, so the file is closed and reopened. Page
        // 2 stays if its imagePart is 16; otherwise the same steps lead back to page 1.
        source.closeFile(r);
        r->page = 2;
        if (!source.openFile(r)) {
            source.closeFile(r);
            return false;
        }
        if (r->imagePart != 16) {
            source.closeFile(r);
            r->page = 1;
            if (!source.openFile(r)) {
                source.closeFile(r);
                return false;
            }
        }
    }
    // Read only now, because reopening on another page may have changed the values.
    m_width = static_cast<int32_t>(r->width);
    m_height = static_cast<int32_t>(r->height);
    m_xResolution = r->xResolution;
    m_yResolution = r->yResolution;
    m_bitsPerPixel = static_cast<int32_t>(r->depth);
    RECT client = {};
    ::GetClientRect(::GetDlgItem(m_hWnd, IDC_CROP_WINDOW), &client);
    const int cw = client.right, ch = client.bottom;
    /* A picture without pixels has no proportions to keep. */
    if (m_width <= 0 || m_height <= 0 || cw <= 0 || ch <= 0) {
        source.closeFile(r);
        return false;
    }
    /* The largest rectangle of the picture's proportions inside the crop window. */
    const double scale = std::min(static_cast<double>(cw) / m_width, static_cast<double>(ch) / m_height);
    // The smaller scale wins: 400 x 300 in a 200 x 200 window gives 0.5, so 200 x 150 centred at
    // 0, 25 to 200, 175. The lower limit of 1 keeps a very long, thin picture from shrinking to
    // nothing.
    const int32_t pw = std::max(1, static_cast<int32_t>(m_width * scale)),
                  ph = std::max(1, static_cast<int32_t>(m_height * scale));
    r->rect[0] = (cw - pw) / 2;
    r->rect[1] = (ch - ph) / 2;
    r->rect[2] = r->rect[0] + pw;
    r->rect[3] = r->rect[1] + ph;
    r->flags |= FLT_REQ_NO_RASTER_DIALOG | FLT_REQ_CROP;
    // Cleared first, so a nonzero value after the import proves that a picture was delivered.
    r->outputData = 0;
    if (!source.prepareImport(r) || !source.importFile(r) || !r->outputData) {
        source.closeFile(r);
        return false;
    }
    m_preview = reinterpret_cast<BmpImage *>(static_cast<uintptr_t>(r->outputData));
    // m_preview has taken the image over; the destructor destroys it, so the request must not keep
    // a second reference.
    r->outputData = 0;
    // Done before closeFile, while the request's palette block is still at hand.
    AttachRequestPalette(m_preview, r);
    source.closeFile(r);
    r->flags |= FLT_REQ_NO_RASTER_DIALOG;
    return m_preview->width > 0 && m_preview->height > 0;
}

BOOL CropDialog::OnInitDialog() {
    FltHelpDialog::OnInitDialog();
    // Fail has already ended the dialog with a cancel, so the setup below is skipped.
    if (!m_request || !LoadPicture()) {
        Fail();
        return TRUE;
    }
    const HWND h = m_hWnd;
    // Values below 10, zero included, would make conversions between pixels and lengths useless.
    if (m_xResolution < 10) m_xResolution = static_cast<uint32_t>(UNIT_DEFAULT_RESOLUTION);
    if (m_yResolution < 10) m_yResolution = static_cast<uint32_t>(UNIT_DEFAULT_RESOLUTION);
    ::SetDlgItemTextA(h, IDC_CROP_FILE, m_fileText);
    UnitFillDlgItem(h, IDC_CROP_UNITS, kFltUnitKinds, UNIT_NAME_FIRST | UNIT_CTL_COMBO);
    UnitSelectDlgItem(h, IDC_CROP_UNITS, UNIT_NAME_FIRST | UNIT_CTL_COMBO, UNIT_PIXEL);
    const struct {
        int id, label;
        // Width and height start at the full picture and left and top at 0. Horizontal boxes
        // convert with the x resolution, vertical ones with the y resolution.
        double most, value, resolution;
    } boxes[4] = {{IDC_CROP_WIDTH, IDC_CROP_WIDTH_LABEL, double(m_width), double(m_width), double(m_xResolution)},
                  {IDC_CROP_LEFT, IDC_CROP_LEFT_LABEL, double(m_width), 0.0, double(m_xResolution)},
                  {IDC_CROP_HEIGHT, IDC_CROP_HEIGHT_LABEL, double(m_height), double(m_height), double(m_yResolution)},
                  {IDC_CROP_TOP, IDC_CROP_TOP_LABEL, double(m_height), 0.0, double(m_yResolution)}};
    for (const auto &b : boxes) {
        NumboxInitialize(h, b.id, 0x30, b.label, 0, 0, nullptr);
        // A selection may not be set below 20 pixels by size box, while a position may be 0.
        const double least = b.id == IDC_CROP_WIDTH || b.id == IDC_CROP_HEIGHT ? 20.0 : 0.0;
        NumboxSetup(h, b.id, least, b.most, b.value, kFltUnitKinds, m_unit, b.resolution, 1.0, m_unit);
        NumboxSetDecimals(h, b.id, 3);
    }

    /* 1- and 4-bit pictures are shown through an 8-bit copy. */
    BmpImage *shown = m_preview;
    const int bits = m_preview->bitsPerPixel;
    // If a step of the conversion fails, the original preview is shown.
    if (bits == 1 || bits == 4) {
        m_palette8 = BmpCreatePalette(BMP_PAL_COLOUR, 256);
        if (m_palette8) {
            if (bits == 1) {
                // One-bit pictures are shown in plain black and white, whatever their own palette
                // says.
                BmpSetPaletteEntry(m_palette8, 0, 0, 0, 0);
                BmpSetPaletteEntry(m_palette8, 1, 255, 255, 255);
            } else {
                const int count = BmpGetPaletteCount(m_preview->palette);
                // Four bits can address entries 0 to 15 only, so further colours would never be
                // used.
                for (int i = 0; i < count && i < 16; ++i) {
                    int red = 0, green = 0, blue = 0;
                    BmpGetPaletteEntry(m_preview->palette, &red, &green, &blue, i);
                    BmpSetPaletteEntry(m_palette8, i, red, green, blue);
                }
            }
            BmpPaletteClassify(m_palette8);
            m_preview8 = BmpCreateIndexed(m_palette8, m_preview->width, m_preview->height, 8, 1,
                                          m_preview->xResolution, m_preview->yResolution);
        }
        BmpContext *context = m_preview8 ? BmpCreateContext() : nullptr;
        if (context) {
            BmpSetDitherMode(context, 1);
            if (BmpConvert(context, m_preview8, 0, 0, m_preview, 0, 0, m_preview->width, m_preview->height))
                shown = m_preview8;
            BmpDestroyContext(context);
        }
    }
    m_display = BmpCreateDisplay();
    // The full picture's size goes in with the small preview, so selections are counted in picture
    // pixels.
    if (!SelImageSetImage(h, IDC_CROP_WINDOW, shown, m_width, m_height, kMostSelectionBytes, 0, m_display)) {
        Fail();
        return TRUE;
    }
    // Set last: the notifications the boxes sent during setup were not to move the selection.
    m_ready = 1;
    UpdateNumbers(0);
    return TRUE;
}

// Shows the crop window's selection in the boxes and works out its size in bytes. The box named by
// except is the one being edited and is left alone, so the user's typing is not overwritten; 0
// refreshes all four.
void CropDialog::UpdateNumbers(int except) {
    const HWND h = m_hWnd;
    RECT r;
    if (!SelImageGetSelection(h, IDC_CROP_WINDOW, &r)) return;
    // Both corners belong to the selection: left 0 and right 99 make 100 pixels.
    const int32_t width = std::abs(r.right - r.left) + 1, height = std::abs(r.bottom - r.top) + 1;
    const int ready = m_ready;
    // Writing a box can make it send a change notification; with m_ready down OnCommand ignores
    // it. Afterwards the earlier value returns, not a fixed 1.
    m_ready = 0;
    const struct {
        int id;
        int32_t value;
    } shown[4] = {{IDC_CROP_WIDTH, width}, {IDC_CROP_HEIGHT, height}, {IDC_CROP_LEFT, r.left}, {IDC_CROP_TOP, r.top}};
    for (const auto &s : shown)
        if (s.id != except) NumboxSetValue(h, s.id, s.value, UNIT_PIXEL);
    m_ready = ready;
    // Each row is padded to 32 bits: 101 pixels of 24 bits need 303 bytes, rounded up to 304, so
    // 50 rows take 15200. The 64-bit product is capped because FormatThousands gets a 32-bit
    // number.
    int64_t bytes = ((static_cast<int64_t>(width) * m_bitsPerPixel + 31) / 32) * 4 * height;
    if (bytes > INT32_MAX) bytes = INT32_MAX;
    char text[32];
    FormatThousands(static_cast<int32_t>(bytes), text);
    ::SetDlgItemTextA(h, IDC_CROP_BYTES, text);
}

BOOL CropDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    const HWND h = m_hWnd;
    // Before setup is complete, or while UpdateNumbers is writing, commands get the base class's
    // handling only.
    if (!m_ready || !h) return CDialog::OnCommand(wParam, lParam);
    // Asks for pixels whatever unit the box displays and drops the fraction.
    auto boxPixels = [&](int box) { return static_cast<int32_t>(NumboxGetValue(h, box, UNIT_PIXEL)); };
    switch (id) {
    case IDOK:
        if (code == BN_DOUBLECLICKED && lParam) {
            /* A double click on the button keeps the dialog: the selection is only copied. */
            RECT r;
            if (m_rect && SelImageGetSelection(h, IDC_CROP_WINDOW, &r)) {
                m_rect[0] = r.left, m_rect[1] = r.top, m_rect[2] = r.right, m_rect[3] = r.bottom;
            }
            // Returning here keeps the base class from treating the click as OK and closing the
            // dialog.
            return TRUE;
        }
        break;
    case IDC_CROP_WIDTH_LABEL:
    case IDC_CROP_WIDTH:
        // The box is read only for its own notifications, and the other boxes follow only if the
        // crop window accepts the width.
        if (FltIsBoxNotification(code) && SelImageSetWidth(h, IDC_CROP_WINDOW, boxPixels(IDC_CROP_WIDTH)))
            UpdateNumbers(IDC_CROP_WIDTH);
        break;
    case IDC_CROP_HEIGHT:
    case IDC_CROP_HEIGHT_LABEL:
        if (FltIsBoxNotification(code) && SelImageSetHeight(h, IDC_CROP_WINDOW, boxPixels(IDC_CROP_HEIGHT)))
            UpdateNumbers(IDC_CROP_HEIGHT);
        break;
    case IDC_CROP_LEFT:
        if (FltIsBoxNotification(code)) {
            SelImageSetLeft(h, IDC_CROP_WINDOW, boxPixels(IDC_CROP_LEFT));
            UpdateNumbers(IDC_CROP_LEFT);
        }
        break;
    case IDC_CROP_TOP:
        if (FltIsBoxNotification(code)) {
            SelImageSetTop(h, IDC_CROP_WINDOW, boxPixels(IDC_CROP_TOP));
            UpdateNumbers(IDC_CROP_TOP);
        }
        break;
    case IDC_CROP_WINDOW:
        // The selection was changed in the crop window itself, so no box is spared.
        UpdateNumbers(0);
        break;
    case IDC_CROP_RESET:
        // Only the size is set back; the left and top boxes then show whatever position the crop
        // window reports.
        SelImageSetWidth(h, IDC_CROP_WINDOW, m_width);
        SelImageSetHeight(h, IDC_CROP_WINDOW, m_height);
        UpdateNumbers(0);
        break;
    case 109:
    case IDC_CROP_UNITS:
        if (code == CBN_SELCHANGE) {
            // Changes how the numbers are displayed; the selection in pixels stays as it is.
            NumboxSetReferenceAndUnit(h, IDC_CROP_WIDTH, IDC_CROP_UNITS, m_xResolution);
            NumboxSetReferenceAndUnit(h, IDC_CROP_LEFT, IDC_CROP_UNITS, m_xResolution);
            NumboxSetReferenceAndUnit(h, IDC_CROP_HEIGHT, IDC_CROP_UNITS, m_yResolution);
            NumboxSetReferenceAndUnit(h, IDC_CROP_TOP, IDC_CROP_UNITS, m_yResolution);
        }
        break;
    case IDC_CROP_HELP:
        HelpShowContext(m_helpFile, h, kCropHelpContext);
        break;
    default:
        break;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CropDialog::OnOK() {
    RECT r;
    // If no selection can be read, the rectangle stays as it was and the dialog still closes with
    // OK.
    if (m_rect && SelImageGetSelection(m_hWnd, IDC_CROP_WINDOW, &r)) {
        m_rect[0] = r.left, m_rect[1] = r.top, m_rect[2] = r.right, m_rect[3] = r.bottom;
    }
    EndDialog(IDOK);
}

LRESULT CropDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        // Notifications from controls being torn down must no longer reach the crop window.
        m_ready = 0;
        break;
    case WM_NCDESTROY:
        /* The crop windows are gone by now, so the class can go with the last user. */
        if (m_classRegistered) UnregisterSelImageClass(UtilGetResourceModule());
        // Tells the destructor that the class has already been given up, so it is not unregistered
        // twice.
        m_classRegistered = 0;
        break;
    default:
        break;
    }
    return FltHelpDialog::WindowProc(message, wParam, lParam);
}
