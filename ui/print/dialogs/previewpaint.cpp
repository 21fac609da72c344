// Painting of the print preview control: the paper, the printable area or tile grid, the
// pages of the current sheet as pictures or crossed boxes, the marks and the selection,
// composed off screen. Page pictures are rendered once per plate and drawing flag into
// bitmaps that the preview state keeps, each with the form it was made in.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "graphics/cgi/cgi.h"
#include "graphics/colour/colour.h"
#include "ui/print/dialogs/layoutpage.h"
#include "ui/print/dialogs/preview.h"
#include "print/job/job.h"
#include "ui/print/printjobdrv.h"
#include "ui/print/printrouter.h"
#include "print/postscript/postscript.h"
#include "ui/controls/controls.h"
#include "drawing/drawing.h"

namespace {

// Sheet units run 254000 to the inch, the figure PreviewDrawContents uses to work out its
// resolution, so 177800 / 254000 = 0.7.
constexpr int32_t kFold = 177800;  // the paper's folded corner, 0.7 inch

// Kept from one paint to the next.
POINT g_areaOrigin = {0, 0};
// Zero until a paint with option bit 22 gets a fit from PrintSheetFit. An outline paint reuses the
// last factor and centre, so dragged outlines land in the same mapping as the picture already on
// screen.
double g_zoom = 0.0;
POINT g_zoomCentre = {0, 0};
int g_deviceCanStretch = 1;

PreviewState *DialogStateOf(PrintJobRecord *job) { return static_cast<PreviewState *>(job->dialogState); }

// The plain GDI calls here work in device units, so sheet points pass through this conversion
// before they are drawn.
POINT DevicePoint(CGIContext *c, int32_t x, int32_t y) {
    POINT in = {x, y}, out;
    CGILPtoDP(c, &in, &out, 1);
    return out;
}

// Sheet y rises while device y falls, and a mirrored mapping also reverses x. The corners are
// therefore sorted after conversion, which gives left <= right and top <= bottom in either view.
RECT DeviceRect(CGIContext *c, const WorldRect &r) {
    const POINT a = DevicePoint(c, r.left, r.top), b = DevicePoint(c, r.right, r.bottom);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Page coordinates (y down, origin at the area's top-left) to sheet coordinates.
WorldRect PageToSheet(const WorldRect &p, int32_t W, int32_t H) {
    // The sheet's origin is its centre with y up. With W = 200 and H = 100, the page point (10,
    // 20) becomes (10 - 100, 50 - 20) = (-90, 30).
    return {p.left - W / 2, H / 2 - p.top, p.right - W / 2, H / 2 - p.bottom};
}

// One extent serves both axes, so the scale is uniform; the negative y viewport turns y upwards
// and a negative x viewport mirrors the sheet. The map mode goes first because GDI ignores extents
// in its fixed modes. Passing a smaller ext magnifies, which is how PreviewPaint zooms.
void SetMapping(CGIContext *c, const PreviewMapping &m, int32_t ext, POINT windowOrigin) {
    CGISetMapMode(c, MM_ANISOTROPIC);
    CGISetWindowExt(c, ext, ext);
    CGISetViewportExt(c, m.mirrored ? -m.viewport : m.viewport, -m.viewport);
    CGISetViewportOrg(c, m.origin.x, m.origin.y);
    CGISetWindowOrg(c, windowOrigin.x, windowOrigin.y);
}

// Draws with whatever pen is selected, so the line is dotted only while a DottedPen is alive;
// CrossedBox gets solid lines from it. LineTo leaves out the end pixel.
void DottedLine(HDC dc, POINT a, POINT b) {
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
}

// Holds a dotted pen in the DC for the length of a scope. The background mode is transparent so
// that the gaps between the dots keep what lies beneath. The DC must outlive the object.
struct DottedPen {
    HDC dc;
    HPEN pen;
    HGDIOBJ old;
    int bk;
    DottedPen(HDC d, COLORREF colour) : dc(d) {
        pen = CreatePen(PS_DOT, 1, colour);
        old = SelectObject(dc, pen);
        bk = SetBkMode(dc, TRANSPARENT);
    }
    ~DottedPen() {
        SetBkMode(dc, bk);
        // The old pen goes back first, because GDI does not delete a pen that is still selected
        // into a DC.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
};

// R2_NOTXORPEN undoes itself: drawing the same rectangle a second time restores the pixels.
// DrawPagePosition erases an old outline this way, so both calls need the same rectangle and the
// same mirrored flag. The hollow brush leaves the inside alone.
void XorOutline(HDC dc, RECT r, bool mirrored) {
    if (mirrored) std::swap(r.left, r.right);
    DottedPen pen(dc, RGB(0, 0, 255));
    HGDIOBJ brush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    const int rop = SetROP2(dc, R2_NOTXORPEN);
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SetROP2(dc, rop);
    SelectObject(dc, brush);
}

void CrossedBox(HDC dc, const RECT &r) {
    HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
    HGDIOBJ oldBrush = SelectObject(dc, grey);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    // Rectangle leaves out its right and bottom edges, so a box with right = 110 has its last
    // column at 109. The diagonals aim at that corner, hence the - 1.
    DottedLine(dc, POINT{r.left, r.top}, POINT{r.right - 1, r.bottom - 1});
    DottedLine(dc, POINT{r.left, r.bottom - 1}, POINT{r.right - 1, r.top});
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(grey);
}

// Takes device units. RGN_AND can only narrow the clip already set, and the DC keeps its own copy
// of the region, so the handle is deleted at once.
void IntersectDeviceClip(HDC dc, const RECT &r) {
    HRGN rgn = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    ExtSelectClipRgn(dc, rgn, RGN_AND);
    DeleteObject(rgn);
}

// A positive grow widens the clip on all four sides. Because sheet y rises, that means adding to
// the top and subtracting from the bottom: top 100 and bottom 0 with grow 5 give 105 and -5.
void ClipToSheetRect(CGIContext *c, const WorldRect &r, int32_t grow) {
    const WorldRect n = PrintRectNormalised(r);
    const WorldRect g = {n.left - grow, n.top + grow, n.right + grow, n.bottom - grow};
    IntersectDeviceClip(c->hdc, DeviceRect(c, g));
}

// The page picture cache, one entry per page table entry.
PreviewPageCache *CacheOf(PrintJobRecord *job, PreviewState *s) {
    if (job->pageCount <= 0) return nullptr;
    // The table is indexed by page table position, so it holds only while the page count is
    // unchanged; another count drops all the pictures and starts afresh.
    if (s->pictures && s->pictureCount == job->pageCount) return s->pictures;
    PreviewReleasePictures(job);
    // Zeroed entries must read as PREVIEW_PICTURE_NONE, since PreviewRenderPage tests a slot's
    // form before anything has been stored there. If the allocation fails the count stays 0 and
    // the next call tries again.
    s->pictures = static_cast<PreviewPageCache *>(std::calloc(static_cast<size_t>(job->pageCount), sizeof(PreviewPageCache)));
    s->pictureCount = s->pictures ? job->pageCount : 0;
    return s->pictures;
}

// RGB to 8-bit grey to CMYK to RGB through the bitmap engine; null when it fails.
HBITMAP GreyRoundTrip(HDC reference, HBITMAP rendered, int w, int h) {
    // The caller keeps ownership of the rendered bitmap and receives a new one. GetDIBits needs
    // the bitmap to be out of any DC, so PreviewRenderPage deselects it before calling.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    BmpImage *rgb = BmpCreate(BMP_RGB, w, h, 0, 0);
    BmpImage *grey = BmpCreate(BMP_GREY, w, h, 0, 0);
    BmpImage *cmyk = BmpCreate(BMP_CMYK, w, h, 0, 0);
    BmpImage *back = BmpCreate(BMP_RGB, w, h, 0, 0);
    BmpContext *ctx = BmpCreateContext();
    HBITMAP result = nullptr;
    // The chain stops at the first step that fails, leaving result null. A short count from
    // GetDIBits is a failure too, so a partly read picture is not converted.
    if (rgb && grey && cmyk && back && ctx &&
        GetDIBits(reference, rendered, 0, static_cast<UINT>(h), rgb->pixels, &info, DIB_RGB_COLORS) == h &&
        BmpConvert(ctx, grey, 0, 0, rgb, 0, 0, w, h) && BmpConvert(ctx, cmyk, 0, 0, grey, 0, 0, w, h) &&
        BmpConvert(ctx, back, 0, 0, cmyk, 0, 0, w, h)) {
        result = CreateCompatibleBitmap(reference, w, h);
        if (result && SetDIBits(reference, result, 0, static_cast<UINT>(h), back->pixels, &info, DIB_RGB_COLORS) != h) {
            DeleteObject(result);
            result = nullptr;
        }
    }
    // Reached on success and failure alike, so each object is checked before it is destroyed.
    if (ctx) BmpDestroyContext(ctx);
    for (BmpImage *image : {rgb, grey, cmyk, back})
        if (image) BmpDestroy(image);
    return result;
}

// A packed 24-bit DIB (header then bits) of a device bitmap, in a global block.
HGLOBAL PackDib(HDC reference, HBITMAP bitmap, int w, int h) {
    const int32_t stride = BmpStrideFor(w, 24);
    // A negative stride means there is no usable row size for this width, and it must not reach
    // the unsigned size calculation below.
    if (stride < 0) return nullptr;
    const size_t bytes = sizeof(BITMAPINFOHEADER) + static_cast<size_t>(stride) * static_cast<size_t>(h);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!block) return nullptr;
    // The block is movable, so it has an address only while locked. The caller owns the handle,
    // and PreviewDrawBitmap locks it again for each draw.
    BITMAPINFO *info = static_cast<BITMAPINFO *>(GlobalLock(block));
    std::memset(info, 0, sizeof(BITMAPINFOHEADER));
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = w;
    info->bmiHeader.biHeight = h;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 24;
    info->bmiHeader.biSizeImage = static_cast<DWORD>(stride) * static_cast<DWORD>(h);
    // At 24 bits there is no colour table, so the rows start directly behind the header.
    // PreviewDrawBitmap finds them again by adding biSize.
    const int rows = GetDIBits(reference, bitmap, 0, static_cast<UINT>(h),
                               reinterpret_cast<uint8_t *>(info) + sizeof(BITMAPINFOHEADER), info, DIB_RGB_COLORS);
    GlobalUnlock(block);
    if (rows != h) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}

// A non-zero setting makes PreviewRenderPage store packed DIBs even on a display that can stretch.
// It is read at each render, so pictures already cached keep their form. With no settings path the
// answer is 0.
int BadPreview() {
    const char *file = PrintSettingsPath();
    if (!file || !*file) return 0;
    return static_cast<int>(GetPrivateProfileIntA("Config", "BadPreview", 0, file));
}

// The target of a page of a layout other than simple: its cell, fitted, or the entry's
// placement scaled from pageRect into the cell.
WorldRect CellTarget(PrintJobRecord *job, PrintPageEntry *entry, const WorldRect &cell, int pw, int ph) {
    const WorldRect b = PrintRectNormalised(entry->pageExtent);
    const uint32_t f = entry->placementFlags;
    WorldRect target = cell;
    if (f & PRINT_PLACE_FIT) {
        // The picture's pixel size serves only as a width to height ratio. If either side is 0, as
        // after a failed render, the whole cell stays the target.
        if (f & PRINT_PLACE_KEEP_PROPORTIONS) {
            const WorldRect picture = {0, ph, pw, 0};
            if (pw > 0 && ph > 0) PrintKeepProportions(&picture, &target);
        }
        return target;
    }
    // Placements are kept in paper coordinates, y down from the top-left corner, while page
    // extents are centred with y up. Hence halfW + left and halfH - top.
    const int32_t halfW = job->paperWidth / 2, halfH = job->paperHeight / 2;
    WorldRect place = entry->cellRect;
    // The percentage scales count only while the entry has no placement yet: an extent 1000 wide
    // at scaleX 50 gives a width of 500. The result is stored below, and later calls take the size
    // from there.
    if (PrintRectIsEmpty(&place)) {
        const int32_t w = MulDiv(b.right - b.left, job->scaleX, 100), h = MulDiv(b.top - b.bottom, job->scaleY, 100);
        place = {halfW + b.left, halfH - b.top, halfW + b.left + w, halfH - b.top + h};
    }
    const int32_t w = place.right - place.left, h = place.bottom - place.top;
    // Only the width and height of a stored placement survive; its position is worked out again on
    // each call, from the paper's centre or from the page extent.
    if (f & PRINT_PLACE_CENTRE) place = {halfW - w / 2, halfH - h / 2, halfW - w / 2 + w, halfH - h / 2 + h};
    else place = {halfW + b.left, halfH - b.top, halfW + b.left + w, halfH - b.top + h};
    entry->cellRect = place;
    const WorldRect pr = PrintRectNormalised(job->pageRect);
    // The ratio of cell to pageRect shrinks the placement into the cell. With pageRect 2000 wide
    // and the cell 500, fx is 0.25, so a placement 1000 wide becomes 250 and a centred one starts
    // 125 inside the cell. An empty pageRect gives a ratio of 1.
    const double fx = pr.right > pr.left ? static_cast<double>(cell.right - cell.left) / (pr.right - pr.left) : 1.0;
    const double fy = pr.top > pr.bottom ? static_cast<double>(cell.top - cell.bottom) / (pr.top - pr.bottom) : 1.0;
    const int32_t tw = static_cast<int32_t>(w * fx), th = static_cast<int32_t>(h * fy);
    int32_t left, top;
    if (f & PRINT_PLACE_CENTRE) {
        left = cell.left + ((cell.right - cell.left) - tw) / 2;
        top = cell.top - ((cell.top - cell.bottom) - th) / 2;
    } else {
        left = cell.left + static_cast<int32_t>((b.left - pr.left) * fx);
        top = cell.top - static_cast<int32_t>((pr.top - b.top) * fy);
    }
    return {left, top, left + tw, top - th};
}

void DrawPagePosition(CGIContext *c, PrintJobRecord *job, PreviewState *s, PrintPosition *pos, int32_t W, int32_t H) {
    const WorldRect cell = PrintRectNormalised(pos->cell);
    // A cell of one unit or less has no room for a page and gets no item, so it cannot be selected
    // either.
    if (cell.right - cell.left <= 1 || cell.top - cell.bottom <= 1) return;
    // The page list is taken to be as long as the page count or the chosen range, whichever is
    // greater, and positions beyond it are skipped. Negative indexes have been sorted out by
    // PreviewDrawContents.
    const int32_t length = std::max(job->pageCount, job->lastPage - job->firstPage + 1);
    if (!job->pageList || pos->index >= length) return;
    PrintPageEntry *entry = PrintFindPageEntry(job, job->pageList[pos->index]);
    if (!entry) return;
    // PreviewRenderPage takes its page from currentPage rather than from an argument, so this must
    // be set before the call.
    if (job->engineState) job->engineState->currentPage = entry;
    const bool contents = (job->printOptions & PrintBit(23)) != 0;
    const WorldRect bounds = PrintRectNormalised(entry->pageExtent);
    PreviewPicture *picture = nullptr;
    int pw = 0, ph = 0;
    if (contents && !s->outlineDrag) {
        RECT bits = {0, 0, 0, 0};
        picture = PreviewRenderPage(c, job, &bits);
        pw = bits.right, ph = bits.bottom;
    } else {
        // Without a picture, when boxes are shown or an outline is dragged, the extent's size in
        // pixels stands in, so that CellTarget can still keep proportions.
        pw = std::abs(CGIScaleLPtoDPX(c, bounds.right - bounds.left));
        ph = std::abs(CGIScaleLPtoDPY(c, bounds.top - bounds.bottom));
    }
    WorldRect target;
    const bool simple = PrintIsSimpleLayout(job) != 0;
    if (simple) {
        if (!PrintRectIsEmpty(&s->placed)) target = PageToSheet(s->placed, W, H);
        else target = bounds;
        if (job->clipToCell) ClipToSheetRect(c, job->pageRect, job->clipMargin);
    } else {
        // These layouts clip exactly to the cell; others clip only when clipToCell is set, and
        // then with its margin. The clip lasts until PreviewDrawContents restores the DC after
        // this position.
        const bool cellClip = job->layoutKind == 3 || job->layoutKind == 5 ||
                              (job->layoutKind == 4096 && job->handle && (job->handle->pageFlags & PrintBit(9)));
        if (cellClip) ClipToSheetRect(c, cell, 0);
        else if (job->clipToCell) ClipToSheetRect(c, cell, job->clipMargin);
        target = CellTarget(job, entry, cell, pw, ph);
    }
    // In a simple layout the item's sheet rectangle is the page itself, in other layouts the whole
    // cell. Its device rectangle is the drawn target in both cases.
    const WorldRect sheetRect = simple ? target : cell;
    const RECT device = DeviceRect(c, PrintRectNormalised(target));
    // The item is added before any drawing and even if the picture is missing, so a page that
    // fails to render can still be picked. The result may be null.
    PreviewItem *item = PreviewAddItem(s, &device, &sheetRect, pos->number, pos->index);
    if (s->outlineDrag) {
        if (item && item->selected) {
            const bool mirrored = (job->printOptions & PrintBit(10)) != 0;
            // Drawing the remembered outline again removes it from the screen; it is empty before
            // the first step of a drag. The new one is then stored for the next erase.
            if (!WorldRectIsEmpty(&item->outline)) XorOutline(c->hdc, DeviceRect(c, item->outline), mirrored);
            item->outline = PrintRectNormalised(target);
            XorOutline(c->hdc, device, mirrored);
        }
        return;
    }
    if (contents) {
        // A page whose rendering failed stays blank; crossed boxes belong to the mode without
        // contents.
        if (picture) PreviewDrawBitmap(c, &target, picture, job);
    } else {
        CrossedBox(c->hdc, device);
    }
}

}  // namespace

POINT PreviewAreaOrigin(void) { return g_areaOrigin; }
// Keeps the last fitted factor even after zooming is switched off, and is 0 before the first fit.
double PreviewZoomFactor(void) { return g_zoom; }

// Returns the cached picture of the engine's current page, rendering it if needed, and puts its
// pixel size in bits. On failure it returns null with bits all zero. The picture stays the cache's
// property, so callers must not free it.
PreviewPicture *PreviewRenderPage(CGIContext *c, PrintJobRecord *job, RECT *bits) {
    *bits = RECT{0, 0, 0, 0};
    PreviewState *s = DialogStateOf(job);
    PrintPageEntry *entry = job->engineState ? static_cast<PrintPageEntry *>(job->engineState->currentPage) : nullptr;
    PrintPageEntry *table = static_cast<PrintPageEntry *>(job->pageTable);
    // The entry's offset in the page table picks its cache entry, so a pointer outside the table
    // is refused.
    if (!s || !entry || !table || entry < table || entry >= table + job->pageCount) return nullptr;
    PreviewPageCache *cache = CacheOf(job, s);
    if (!cache || !job->drawPageProc) return nullptr;
    const bool negative = PrintNegative(job);
    // Colour is kept in two cases: option bit 24 without negative, or negative with plate 100. A
    // negative on plate 3 is grey, and so is a positive with bit 24 clear.
    const bool grey = !(((job->printOptions & PrintBit(24)) && !negative) || (negative && job->previewPlate == 100));
    const int pair = grey ? 2 : (job->plateFilter == 5 ? 0 : 1);
    const int selection = (job->flags & PRINT_FLAG_SELECTION) ? 1 : 0;
    // Three drawing modes times selection on or off make six slots: grey with a selection is 2 * 2
    // + 1 = 5, colour with plateFilter 5 and no selection is 0.
    PreviewPicture *slot = &cache[entry - table].slots[pair * 2 + selection];
    // Pair 0 is reused whatever the plate; the other pairs count only if they were made for the
    // current plate. The zoom is not part of the test, so a cached picture is stretched when the
    // scale changes.
    if (slot->form != PREVIEW_PICTURE_NONE && (pair == 0 || slot->key == job->previewPlate)) {
        *bits = slot->bits;
        return slot;
    }
    const WorldRect b = PrintRectNormalised(entry->pageExtent);
    const int32_t bw = b.right - b.left, bh = b.top - b.bottom;
    if (bw <= 0 || bh <= 0) return nullptr;
    double enlarge = 1.0;
    if (job->sourceKind == 5) {
        // Such a page may be drawn as large as the paper, so it is rendered with the pixels for
        // that. A page of 1000 x 1000 on paper of 2000 x 3000 gives min(2, 3) = 2; the factor is
        // held at 1 or more.
        enlarge = std::min(static_cast<double>(job->paperWidth) / bw, static_cast<double>(job->paperHeight) / bh);
        if (enlarge < 1.0) enlarge = 1.0;
    }
    const int w = static_cast<int>(std::abs(CGIScaleLPtoDPX(c, bw)) * enlarge);
    const int h = static_cast<int>(std::abs(CGIScaleLPtoDPY(c, bh)) * enlarge);
    if (w <= 0 || h <= 0) return nullptr;
    HDC reference = c->hdc;
    // Made from the reference DC, because a new memory DC holds a monochrome bitmap and would
    // yield a monochrome one. The extra column and row leave room for marks on the far edges.
    HBITMAP bitmap = CreateCompatibleBitmap(reference, w + 1, h + 1);
    if (!bitmap) return nullptr;
    HDC memory = CreateCompatibleDC(reference);
    if (!memory) {
        DeleteObject(bitmap);
        return nullptr;
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    PatBlt(memory, 0, 0, w + 1, h + 1, WHITENESS);
    CGIContext *target = CGIAttachDC(memory);
    CGISetMapMode(target, MM_ANISOTROPIC);
    // Puts the extent's top-left at pixel (0, 0) and its bottom at h. With bh = 1000 and h = 50, a
    // point 500 below the top lands on row 25.
    CGISetWindowOrg(target, b.left, b.top);
    CGISetWindowExt(target, bw, bh);
    CGISetViewportOrg(target, 0, 0);
    CGISetViewportExt(target, w, -h);
    void *savedOutput = job->output;
    // The job's output is redirected to the memory context before the device options are set up
    // and the page is drawn, and put back afterwards.
    job->output = target;
    PrintInitDeviceOptions(job);
    UdxFront *front = job->plateFilter == 5 ? UdxCreate(UDX_DEV_DISPLAY, job->printerDeviceState)
                                            : UdxCreate(UDX_DEV_PREVIEW, job);
    if (front) {
        ClrXform *tint = PrintPushColourConversion(job, front, job->plateFilter == 5 && grey);
        HCURSOR cursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        job->drawPageProc(front, entry->pageNumber, selection, job->handle);
        SetCursor(cursor);
        PrintPopColourConversion(front, tint);
        UdxDestroy(front);
    }
    job->output = savedOutput;
    CGIDetachDC(target);
    // The bitmap must leave the DC here, as it is read through GetDIBits below and later selected
    // into another DC for drawing.
    SelectObject(memory, old);
    DeleteDC(memory);
    if (grey && job->previewPlate != 100) {
        HBITMAP converted = GreyRoundTrip(reference, bitmap, w + 1, h + 1);
        // The first bitmap is finished with whether or not the conversion worked; on failure
        // nothing is cached and the next paint tries again.
        DeleteObject(bitmap);
        if (!converted) return nullptr;
        bitmap = converted;
    }
    g_deviceCanStretch = (GetDeviceCaps(reference, RASTERCAPS) & RC_STRETCHBLT) != 0;
    if (BadPreview()) g_deviceCanStretch = 0;
    PreviewPicture made = {PREVIEW_PICTURE_BITMAP, bitmap, RECT{0, 0, w + 1, h + 1}, job->previewPlate};
    // Without bitmap stretching the picture is kept as a packed DIB, which StretchDIBits can draw;
    // the device bitmap is then no longer needed.
    if (!g_deviceCanStretch) {
        HGLOBAL packed = PackDib(reference, bitmap, w + 1, h + 1);
        DeleteObject(bitmap);
        if (!packed) return nullptr;
        made.form = PREVIEW_PICTURE_PACKED;
        made.picture = packed;
    }
    // The old picture is released only once the new one is complete, so a failed render leaves the
    // slot as it was.
    PreviewReleasePicture(slot);
    *slot = made;
    *bits = slot->bits;
    return slot;
}

void PreviewDrawBitmap(CGIContext *c, const WorldRect *target, const PreviewPicture *picture, PrintJobRecord *) {
    if (!picture || picture->form == PREVIEW_PICTURE_NONE) return;
    HDC dc = c->hdc;
    // COLORONCOLOR drops surplus rows and columns when shrinking, where the default mode would
    // combine their bits and spoil the colours.
    const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    const int sw = picture->bits.right, sh = picture->bits.bottom;
    // The picture's own form decides the road, whatever the display answers today.
    if (picture->form == PREVIEW_PICTURE_BITMAP) {
        HDC memory = CreateCompatibleDC(dc);
        if (memory) {
            HGDIOBJ old = SelectObject(memory, static_cast<HBITMAP>(picture->picture));
            CGIContext *source = CGIAttachDC(memory);
            const WorldRect t = PrintRectNormalised(*target);
            // The height is negative because sheet y rises: top 100 and bottom 40 give -60,
            // measured from the top edge.
            _CGIStretchBltRange(c, t.left, t.top, t.right - t.left, t.bottom - t.top, source, 0, 0, sw, sh, SRCCOPY, 0,
                                6000);
            CGIDetachDC(source);
            SelectObject(memory, old);
            DeleteDC(memory);
        }
    } else {
        const BITMAPINFO *info = static_cast<const BITMAPINFO *>(GlobalLock(static_cast<HGLOBAL>(picture->picture)));
        if (info) {
            // StretchDIBits is called on the DC directly, so this branch converts the target to
            // pixels first, while the other lets the CGI contexts do the mapping.
            const RECT d = DeviceRect(c, PrintRectNormalised(*target));
            StretchDIBits(dc, d.left, d.top, d.right - d.left, d.bottom - d.top, 0, 0, sw, sh,
                          reinterpret_cast<const uint8_t *>(info) + info->bmiHeader.biSize, info, DIB_RGB_COLORS,
                          SRCCOPY);
            GlobalUnlock(static_cast<HGLOBAL>(picture->picture));
        }
    }
    SetStretchBltMode(dc, oldMode);
}

// Walks the layout's positions, drawing pages and marks and rebuilding the item list. The job
// record is bent to the preview for this time, so an early return added between the saves and the
// restores would leave it altered.
void PreviewDrawContents(HWND, PrintJobRecord *job, CGIContext *c) {
    PreviewState *s = DialogStateOf(job);
    PrintLayout *layout = static_cast<PrintLayout *>(job->layout);
    PrintPosition *pos = static_cast<PrintPosition *>(job->position);
    if (!s) return;
    const int32_t savedResX = job->resolutionX, savedResY = job->resolutionY;
    const uint32_t savedFlags = job->flags;
    void *savedOutput = job->output;
    // The number of pixels one inch covers under the current mapping, including any zoom. The
    // floor of 1 keeps a tiny view from setting the resolution to 0.
    const int dpi = std::max(1, std::abs(CGIScaleLPtoDPX(c, 254000)));
    job->resolutionX = job->resolutionY = dpi;
    job->failed = 0;
    job->flags &= ~PRINT_OUTPUT_MASK;
    if (job->engineState) job->engineState->preview = 1;
    job->output = c;
    s->itemCount = 0;
    int32_t W = 0, H = 0;
    PreviewAreaSize(job, &W, &H);
    const bool simple = PrintIsSimpleLayout(job) != 0;
    if (layout && pos) {
        // Restarts the layout's walk; without this a second paint would carry on from where the
        // last one stopped.
        layout->positionCounter = 0;
        while (PrintLayoutNextPosition(layout, pos)) {
            // Each position sets its own clip, so the DC state is saved and restored around it;
            // otherwise one cell's clip would cut off the next.
            const int saved = SaveDC(c->hdc);
            if (pos->index >= 0) {
                DrawPagePosition(c, job, s, pos, W, H);
            } else if (pos->index == PRINT_POSITION_SHEET_MARKS || pos->index == PRINT_POSITION_PAGE_MARKS) {
                if (simple) {
                    // Marks in a simple layout go round the page as placed: the whole paper for a
                    // fitted page, centred so that a width of 2100 runs from -1050 to 1050, or
                    // else the stored placement.
                    const PrintPageEntry *e = PrintCurrentPageEntry(job);
                    if (e && (e->placementFlags & PRINT_PLACE_FIT))
                        pos->cell = {-job->paperWidth / 2, job->paperHeight / 2, job->paperWidth / 2, -job->paperHeight / 2};
                    else if (!PrintRectIsEmpty(&s->placed) && (job->sourceKind == 5 || PrintSettingOwnPageFrames()))
                        pos->cell = PageToSheet(s->placed, W, H);
                }
                // An outline paint draws over the existing screen image, where the marks already
                // stand.
                if (!s->outlineDrag) {
                    if (pos->index == PRINT_POSITION_SHEET_MARKS) {
                        PrintDrawMarks(job, 0, job->plateFilter);
                    } else {
                        PrintDrawCropMarks(job);
                        PrintDrawPageInfo(job);
                    }
                }
            }
            RestoreDC(c->hdc, saved);
        }
    }
    job->resolutionX = savedResX;
    job->resolutionY = savedResY;
    job->flags = savedFlags;
    job->output = savedOutput;
    if (job->engineState) job->engineState->preview = 0;
}

void PreviewPaint(HWND control, PrintJobRecord *job) {
    PreviewState *s = DialogStateOf(job);
    PAINTSTRUCT ps;
    HDC window = BeginPaint(control, &ps);
    if (!s || !window) {
        // BeginPaint has to be matched by EndPaint on this path too.
        EndPaint(control, &ps);
        return;
    }
    RECT client;
    GetClientRect(control, &client);
    const int cw = client.right, ch = client.bottom;
    RECT corner = {0, 0, 0, 0};
    if (s->rulers) RulerGetWindowRect(s->rulers, RULER_CORNER, &corner);
    const int r = std::max(corner.right, corner.bottom);
    PreviewMapping m;
    PreviewComputeMapping(job, s->expandedView, r, cw, ch, &m);
    const int32_t W = m.areaWidth, H = m.areaHeight;
    // During a drag the paint goes straight to the window and leaves out background, paper and
    // rulers, because the outlines are XORed onto what is already there.
    const bool outline = s->outlineDrag != 0;
    if (!outline && s->rulers) {
        // Pixels per 1e10 internal units: a viewport of 500 over an extent of 2,500,000 gives
        // 2,000,000.
        const double resolution = static_cast<double>(m.viewport) * 1e10 / m.ext;
        RulerSetResolution(s->rulers, resolution, resolution);
    }
    HDC dc = window;
    HDC memory = nullptr;
    HBITMAP offscreen = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    if (!outline) {
        memory = CreateCompatibleDC(window);
        offscreen = memory ? CreateCompatibleBitmap(window, cw + 1, ch + 1) : nullptr;
        if (memory && offscreen) {
            oldBitmap = SelectObject(memory, offscreen);
            HGDIOBJ brush = SelectObject(memory, GetStockObject(GRAY_BRUSH));
            PatBlt(memory, 0, 0, cw + 1, ch + 1, PATCOPY);
            SelectObject(memory, brush);
            dc = memory;
        } else {
            // If either object is missing, dc stays the window and painting goes on directly; null
            // handles tell the end of the function that there is nothing to copy.
            if (offscreen) DeleteObject(offscreen);
            if (memory) DeleteDC(memory);
            memory = nullptr;
            offscreen = nullptr;
        }
    }
    CGIContext *c = CGIAttachDC(dc);
    SetMapping(c, m, m.ext, POINT{0, 0});
    const int32_t x = -(W / 2), y = H / 2;
    g_areaOrigin = DevicePoint(c, x, y);
    if (!outline && s->rulers) {
        // The rulers take their zero in internal units.
        const POINT origin = {static_cast<LONG>(static_cast<int64_t>(g_areaOrigin.x) * m.ext / m.viewport),
                              static_cast<LONG>(static_cast<int64_t>(g_areaOrigin.y) * m.ext / m.viewport)};
        // The products are formed in 64 bits because pixels times extent can pass the 32-bit
        // range: 1000 * 2,500,000 is 2.5 billion.
        RulerSetOrigin(s->rulers, origin, RULER_BIT_HORZ | RULER_BIT_VERT);
    }
    // On a palette device the sheet shows in the job's own colours.
    HPALETTE oldPalette = job->colourContext ? PalSelect(job->colourContext, dc) : nullptr;
    if (oldPalette) RealizePalette(dc);
    // The outline starts and ends at the two ends of the fold, so points 0 and 4 serve below for
    // the corner lines and the clip.
    const POINT paper[5] = {{x + W, y - kFold}, {x + W, y - H}, {x, y - H}, {x, y}, {x + W - kFold, y}};
    POINT devicePaper[5];
    CGILPtoDP(c, paper, devicePaper, 5);
    const bool tiles = PrintTiled(job) && job->tileCount > 1;
    if (!outline) {
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
        Polygon(dc, devicePaper, 5);
        const POINT fold[3] = {devicePaper[0], DevicePoint(c, x + W - kFold, y - kFold), devicePaper[4]};
        Polyline(dc, fold, 3);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        POINT clip[5];
        std::memcpy(clip, devicePaper, sizeof clip);
        // Both ends of the fold move down a pixel, so that later drawing does not cover the
        // slanted edge.
        clip[0].y += 1;
        clip[4].y += 1;
        HRGN region = CreatePolygonRgn(clip, 5, ALTERNATE);
        SelectClipRgn(dc, region);
        DeleteObject(region);
        if (!tiles) {
            // The printable area is centred on the paper, which sits at the area's top-left
            // corner.
            const int32_t pw = job->paperWidth, ph = job->paperHeight;
            const int32_t cx = x + pw / 2, cy = y - ph / 2;
            const WorldRect area = {cx - job->printableWidth / 2, cy + job->printableHeight / 2,
                                    cx - job->printableWidth / 2 + job->printableWidth,
                                    cy + job->printableHeight / 2 - job->printableHeight};
            const POINT tl = DevicePoint(c, area.left, area.top), br = DevicePoint(c, area.right, area.bottom);
            {
                DottedPen pen(dc, RGB(0, 0, 0));
                // An edge is drawn only where it lies inside the paper. Paper 2100 wide with 2000
                // printable puts the left edge 50 inside, so it shows; equal widths show no side
                // lines.
                if (area.top < y) DottedLine(dc, tl, POINT{br.x, tl.y});
                if (area.bottom > y - ph) DottedLine(dc, POINT{tl.x, br.y}, br);
                if (area.left > x) DottedLine(dc, tl, POINT{tl.x, br.y});
                if (area.right < x + pw) DottedLine(dc, POINT{br.x, tl.y}, br);
            }
            // Contents are held inside the dotted frame, and the + 1 spares its left and top
            // lines. Positions restore to this clip, which stays until the selection or negative
            // step removes it.
            IntersectDeviceClip(dc, RECT{std::min(tl.x, br.x) + 1, std::min(tl.y, br.y) + 1, std::max(tl.x, br.x),
                                         std::max(tl.y, br.y)});
        }
    }
    bool zoomed = false;
    if (job->printOptions & PrintBit(22)) {
        LayoutStorePlacement(job);
        if (!outline) {
            double factor = 0.0;
            POINT centre = {0, 0};
            // When no fit can be found, the factor and centre of an earlier paint remain in use.
            if (PrintSheetFit(job, &factor, &centre)) g_zoom = factor, g_zoomCentre = centre;
        }
        if (g_zoom > 0) {
            // Dividing the extent magnifies: 1,000,000 at a zoom of 2 becomes 500,000, so the same
            // sheet length covers twice the pixels.
            SetMapping(c, m, static_cast<int32_t>(std::trunc(m.ext / g_zoom)), g_zoomCentre);
            zoomed = true;
        }
    }
    PreviewDrawContents(control, job, c);
    // The tile lines below are laid out on the unzoomed sheet, so the plain mapping returns first.
    if (zoomed) SetMapping(c, m, m.ext, POINT{0, 0});
    if (tiles && !outline && job->tilesAcross > 0) {
        // With an overlap, tiles advance by the paper size less the overlap, otherwise by the
        // printable size.
        const int32_t stepX = job->tileOverlap ? job->paperWidth - job->tileOverlap : job->printableWidth;
        const int32_t stepY = job->tileOverlap ? job->paperHeight - job->tileOverlap : job->printableHeight;
        const int32_t rows = job->tileCount / job->tilesAcross;
        DottedPen pen(dc, RGB(0, 0, 0));
        // A row of n tiles has n - 1 dividing lines: 3 across gives k = 0 and 1, and a single tile
        // none. The lines stop 25400 units, a tenth of an inch, short of the sheet's edges.
        for (int32_t k = 0; k <= job->tilesAcross - 2; ++k) {
            const int32_t lx = x + job->printableWidth + k * stepX;
            DottedLine(dc, DevicePoint(c, lx, y - 25400), DevicePoint(c, lx, y - H + 25400));
        }
        for (int32_t k = 0; rows > 1 && k <= rows - 2; ++k) {
            const int32_t ly = y - job->printableHeight - k * stepY;
            DottedLine(dc, DevicePoint(c, x + 25400, ly), DevicePoint(c, x + W - 25400, ly));
        }
    }
    // Runs after the contents, because drawing them has just rebuilt the items whose selection is
    // shown below.
    PreviewSyncSelection(job, W, H);
    HWND page = GetParent(control);
    if (s->refreshBoxes) {
        if (page) LayoutPageShowPlacement(page, s);
        s->refreshBoxes = 0;
    }
    if (!outline && !s->firstMovePending) {
        PreviewEnableHandles(job);
        // Handles may reach over the paper's edge, so the clip set for the contents is lifted.
        SelectClipRgn(dc, nullptr);
        const bool frames = !(PrintIsSimpleLayout(job) || job->sourceKind == 5);
        for (int i = 0; i < s->itemCount; ++i) {
            const PreviewItem &item = s->items[i];
            if (!item.selected) continue;
            if (frames) {
                DottedPen pen(dc, RGB(0, 0, 255));
                HGDIOBJ brush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
                const int rop = SetROP2(dc, R2_COPYPEN);
                const RECT &d = item.deviceRect;
                Rectangle(dc, d.left, d.top, d.right, d.bottom);
                SetROP2(dc, rop);
                SelectObject(dc, brush);
            }
            for (const PreviewHandle &h : item.handles) {
                if (!h.enabled || h.code == PREVIEW_HANDLE_BODY) continue;
                // Codes above 16 are drawn as white boxes with a black frame, the rest as solid
                // black ones.
                if (h.code > 16) {
                    HGDIOBJ brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
                    HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
                    Rectangle(dc, h.rect.left, h.rect.top, h.rect.right, h.rect.bottom);
                    SelectObject(dc, pen);
                    SelectObject(dc, brush);
                } else {
                    FillRect(dc, &h.rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
                }
            }
        }
    }
    if (PrintNegative(job) && !outline) {
        const int rop = SetROP2(dc, R2_NOT);
        HGDIOBJ brush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        // The inversion has to cover the whole paper, including parts outside the contents' clip.
        // It comes after all other drawing, so handles and marks on the paper are inverted with
        // it.
        SelectClipRgn(dc, nullptr);
        // The paper's inside is inverted by the pattern, its frame by the pen.
        HRGN region = CreatePolygonRgn(devicePaper, 5, ALTERNATE);
        InvertRgn(dc, region);
        DeleteObject(region);
        SelectObject(dc, brush);
        SetROP2(dc, rop);
    }
    CGIDetachDC(c);
    HPALETTE oldWindowPalette = nullptr;
    // The window needs the same palette as the memory DC before the copy, or the pixel indexes
    // would show other colours.
    if (memory && oldPalette) {
        oldWindowPalette = PalSelect(job->colourContext, window);
        if (oldWindowPalette) RealizePalette(window);
    }
    if (memory) {
        SelectClipRgn(memory, nullptr);
        BitBlt(window, 0, 0, cw + 1, ch + 1, memory, 0, 0, SRCCOPY);
        // The bitmap must be out of the DC before it can be deleted.
        SelectObject(memory, oldBitmap);
        DeleteObject(offscreen);
        DeleteDC(memory);
    }
    if (oldWindowPalette) SelectPalette(window, oldWindowPalette, FALSE);
    // When painting went straight to the window, oldPalette came from the window itself and goes
    // back there; otherwise it belonged to the memory DC, which is already gone.
    if (oldPalette && !memory) SelectPalette(window, oldPalette, FALSE);
    EndPaint(control, &ps);
}
