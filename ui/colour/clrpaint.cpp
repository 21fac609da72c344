// The paint area: its record, set-up on the context's picture, painting and picking
// with the mouse, and the messages its dialogs send it.
#include "ui/colour/clrpaint.h"

#include <cstdlib>

#include "graphics/bitmap/bitmap.h"
#include "ui/colour/clrfiles.h"
#include "base/base.h"

namespace {

// Runs a small painting window on a picture owned by the colour context. WM_CREATE allocates the
// window's record, and PaintAreaInit must follow to attach the context, the picture, the brush and
// the cursors; until then the window neither paints nor reacts to the mouse. Mouse input stamps
// the brush into the picture or picks a colour from it, and WM_PAINT copies the picture to the
// screen. Dialogs use the PaintArea functions, which find the record through the control's id, and
// the parent hears back through PAN_ messages.
const char kPaintFile[] = "clrpaint.cpp";
// Magenta: the components stand in the order blue, green, red.
const ClrColor kStartBrushColour = {CLR_RGB, PAL_TYPE_USER, 0, {255, 0, 255, 0}};

PaintAreaData *ItemData(HWND dialog, int id) { return PaintAreaGetData(GetDlgItem(dialog, id)); }

// The picture is looked up in the context each time: the context may replace or free it
// while the window lives (the colour dialog does on opening).
BmpImage *Picture(PaintAreaData *d) {
    // With no context the cached pointer is cleared too, so an old picture cannot be used through
    // d->image.
    if (d->context == nullptr) return d->image = nullptr;
    ClrUIFields *f = ClrUIGetFields(d->context);
    d->image = d->useRollupImage ? f->rollupPaintImage : f->dialogPaintImage;
    return d->image;
}

// Builds a brush from the three stored settings and keeps the colour of the present one. Before
// PaintAreaInit there is no raster context, so a setting is just stored and the first brush picks
// it up there.
void ReplaceBrush(PaintAreaData *d) {
    if (d->rasterContext == nullptr) return;
    ClrColor colour = kStartBrushColour;
    BmpGetBrushColor(&colour, BmpGetBrush(d->rasterContext));
    BmpBrush *brush = BmpCreateBrush(d->brushSize, 0, d->brushLevel, 0, d->brushLevel, d->brushMix, 3, &colour,
                                     nullptr);
    if (brush == nullptr) return;  // keep painting with the old one
    // BmpSetBrush hands back the brush it replaces, which is then ours to destroy.
    BmpDestroyBrush(BmpSetBrush(d->rasterContext, brush));
}

// Window pixels map one to one onto a picture of the window's size, rows flipped.
void MapPicture(PaintAreaData *d, BmpImage *picture) {
    RECT client;
    GetClientRect(d->hwnd, &client);
    // A client area of zero size counts as 1, so the scale has no zero extent.
    const int32_t w = client.right > 0 ? client.right : 1, h = client.bottom > 0 ? client.bottom : 1;
    // The origin on the last row and the negative height turn the rows round: in a picture 100
    // high, window row 0 is picture row 99.
    const BmpPoint origin = {0, picture->height - 1};
    BmpSetImageOrigin(nullptr, d->rasterContext, &origin);
    if (w == picture->width && h == picture->height)
        BmpSetScale(d->rasterContext, 1, 1, 1, -1);
    else
        BmpSetScale(d->rasterContext, w, h, picture->width, -picture->height);
}

void Dab(PaintAreaData *d, BmpImage *picture, int x, int y) {
    BmpStampBrush(d->rasterContext, picture, x, y);
}

// The colour of the picture pixel under a window point; a cleared record outside it.
int PickColour(PaintAreaData *d, BmpImage *picture, int x, int y, ClrColor *out) {
    // Uses the mapping set by MapPicture, so the pixel read is the one a dab at this point would
    // be centred on.
    const BmpPoint at = {x, y};
    BmpPoint pixel;
    BmpMapPoint(&pixel, d->rasterContext, &at);
    if (!BmpGetPixelColor(out, picture, pixel.x, pixel.y)) {
        *out = {};
        return 0;
    }
    return 1;
}

void FillPicture(BmpImage *picture, const ClrColor *colour) {
    // Converted first because the picture holds RGB pixels, while callers may pass a colour of
    // another model.
    ClrColor rgb = {};
    ClrConvert(&rgb, CLR_RGB, colour);
    // A context of its own keeps the area's mapping, brush and fill out of a plain fill.
    BmpContext *plain = BmpCreateContext();
    if (plain == nullptr) return;
    BmpFillRect(plain, picture, 0, 0, picture->width, picture->height, &rgb);
    BmpDestroyContext(plain);
}

// Whitens the picture and stamps one dab for each user palette colour at a random point. The brush
// keeps the last entry's colour; the next press in paint mode sets it again.
void Scatter(PaintAreaData *d, BmpImage *picture) {
    WaitCursorBegin();
    ClrColor white = {};
    ClrInitRgbWhite(&white);
    FillPicture(picture, &white);
    BmpBrush *brush = BmpGetBrush(d->rasterContext);
    const int count = PalGetCount(d->context, PAL_TYPE_USER);
    for (int i = 0; i < count; ++i) {
        if (i % 20 == 0) WaitCursorStep();
        ClrColor entry = {}, rgb = {};
        char name[PAL_DECORATED_SIZE];
        if (!PalGetColor(d->context, PAL_TYPE_USER, i, &entry, name)) continue;
        ClrConvert(&rgb, CLR_RGB, &entry);
        BmpSetBrushColor(nullptr, brush, &rgb);
        const int r1 = std::rand();
        const int r2 = std::rand();
        // The remainder keeps the point inside the picture: r1 = 20000 and a width of 200 give 312
        // % 200 = 112.
        Dab(d, picture, (r1 / 64) % picture->width, (r2 / 64) % picture->height);
    }
    InvalidateRect(d->hwnd, nullptr, FALSE);
    WaitCursorEnd();
}

// BeginPaint and EndPaint run even when there is nothing to draw, because they validate the
// window; without them Windows would keep sending WM_PAINT.
void PaintArea(PaintAreaData *d) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(d->hwnd, &ps);
    BmpImage *picture = Picture(d);
    if (d->active && picture != nullptr && d->display != nullptr) {
        RECT client;
        GetClientRect(d->hwnd, &client);
        // The rectangle includes its last row and column, hence the - 1.
        const BmpRect target = {0, 0, client.right - 1, client.bottom - 1};
        BmpDrawToDC(d->display, dc, picture, &target, nullptr);
        d->painted = 1;
    }
    EndPaint(d->hwnd, &ps);
}

void Mouse(PaintAreaData *d, UINT message, WPARAM w, LPARAM l) {
    BmpImage *picture = d->active ? Picture(d) : nullptr;
    if (picture == nullptr || d->rasterContext == nullptr) return;
    // The cast to short keeps the sign: while the mouse is captured, points left of or above the
    // window are negative.
    const int x = static_cast<short>(LOWORD(l)), y = static_cast<short>(HIWORD(l));
    switch (message) {
    case WM_LBUTTONDOWN:
        if (d->mode == PAINTAREA_PAINT) {
            // Set at the press, so the dabs of the following drag use the same colour.
            BmpSetBrushColor(nullptr, BmpGetBrush(d->rasterContext), &d->colour);
            Dab(d, picture, x, y);
            InvalidateRect(d->hwnd, nullptr, FALSE);
        } else if (d->mode == PAINTAREA_PICK) {
            PickColour(d, picture, x, y, &d->colour);
            // Posted, so the parent reads the picked colour after this press has been dealt with,
            // capture included.
            PostMessageA(GetParent(d->hwnd), PAN_PICKED, static_cast<WPARAM>(GetDlgCtrlID(d->hwnd)),
                         reinterpret_cast<LPARAM>(d->hwnd));
            // Remembered so that the release can tell a click from a drag; the capture brings the
            // release here even from outside the window.
            d->pressX = x;
            d->pressY = y;
            SetCapture(d->hwnd);
        }
        break;
    case WM_MOUSEMOVE:
        if (!(w & MK_LBUTTON)) {
            SetCursor(d->mode == PAINTAREA_PAINT ? d->paintCursor : d->idleCursor);
        } else if (d->mode == PAINTAREA_PAINT) {
            // PaintAreaInit sets this flag, so the first move with the button down in paint mode
            // leaves no dab.
            if (d->skipMove) {
                d->skipMove = 0;
            } else {
                Dab(d, picture, x, y);
                InvalidateRect(d->hwnd, nullptr, FALSE);
            }
            SetCursor(d->paintCursor);
        } else {
            SetCursor(d->mode == PAINTAREA_PICK ? d->pickCursor : d->idleCursor);
        }
        break;
    case WM_LBUTTONUP:
        // Only a press made here in pick mode holds the capture and may drop.
        if (d->mode != PAINTAREA_PICK || GetCapture() != d->hwnd) break;
        // Released before the parent is told, so its drop handler may take the capture itself.
        ReleaseCapture();
        // A release at the very point of the press is a plain pick, which PAN_PICKED has already
        // reported. A drop carries screen coordinates.
        if (x != d->pressX || y != d->pressY) {
            POINT p = {x, y};
            ClientToScreen(d->hwnd, &p);
            SendMessageA(GetParent(d->hwnd), PAN_DROP, static_cast<WPARAM>(p.x), static_cast<LPARAM>(p.y));
        }
        break;
    default: break;
    }
}

// Tells the parent first, while the record can still be read through the window. The slot is then
// cleared before the memory goes, so later messages find null and not a freed record.
void Destroy(HWND hwnd, PaintAreaData *d) {
    SendMessageA(GetParent(hwnd), PAN_DESTROYED, static_cast<WPARAM>(GetDlgCtrlID(hwnd)),
                 reinterpret_cast<LPARAM>(hwnd));
    if (GetCapture() == hwnd) ReleaseCapture();
    // The context's brush and area fill go with it; cursors from LoadCursor are shared
    // and need no freeing. The picture stays with the colour-selection context.
    if (d->rasterContext != nullptr) BmpDestroyContext(d->rasterContext);
    SetWindowLongPtrA(hwnd, 4, 0);
    GlobalFree(d);
}

// The field is written first because ReplaceBrush reads all three settings from the record. The
// value is narrowed to 16 bits.
LRESULT SetAndRebuild(PaintAreaData *d, int16_t *field, WPARAM value) {
    *field = static_cast<int16_t>(value);
    ReplaceBrush(d);
    return 1;
}

// Sends a setting to the dialog's painting area; 0 when the item is no painting area.
int SendToArea(HWND dialog, int id, UINT message, int value) {
    HWND area = GetDlgItem(dialog, id);
    if (PaintAreaGetData(area) == nullptr) return 0;
    SendMessageA(area, message, static_cast<WPARAM>(value), 0);
    return 1;
}

}  // namespace

// Answers null for a missing window or one of another class. The class is checked first because
// offset 4 of another window's extra bytes would hold something else. The paint area's class must
// reserve 4 bytes plus a pointer there.
PaintAreaData *PaintAreaGetData(HWND window) {
    if (window == nullptr) return nullptr;
    char name[32];
    if (!GetClassNameA(window, name, sizeof name) || lstrcmpiA(name, CLRUI_PAINTAREA) != 0) return nullptr;
    return reinterpret_cast<PaintAreaData *>(GetWindowLongPtrA(window, 4));
}

// Attaches the context to a window already created and gets it ready to paint. It may run again
// for the same window: the raster context is rebuilt, and a picture of the right size is kept.
int PaintAreaInit(HWND dialog, int id, HINSTANCE moduleHandle, ClrUIContext *context, int useRollupImage) {
    PaintAreaData *d = ItemData(dialog, id);
    if (d == nullptr || context == nullptr) return 0;
    d->moduleHandle = moduleHandle;
    d->context = context;
    d->display = context->display;
    d->useRollupImage = useRollupImage != 0;
    RECT r;
    GetWindowRect(d->hwnd, &r);
    d->width = r.right - r.left + 1;
    d->height = r.bottom - r.top + 1;
    RECT client;
    GetClientRect(d->hwnd, &client);
    const int w = client.right > 0 ? client.right : 1, h = client.bottom > 0 ? client.bottom : 1;

    // A picture already of this size is the mix painted in an earlier window: keep it.
    ClrUIFields *f = ClrUIGetFields(context);
    // A reference into the context's fields, so assigning to slot gives the context the new
    // picture.
    BmpImage *&slot = d->useRollupImage ? f->rollupPaintImage : f->dialogPaintImage;
    if (slot == nullptr || slot->type != BMP_RGB || slot->width != w || slot->height != h) {
        BmpImage *picture = BmpCreate(BMP_RGB, w, h, 0, 0);
        // Tested before the old picture is destroyed, so a failure leaves the context as it was.
        if (picture == nullptr) return 0;
        BmpFillBytes(picture, 255);
        if (slot != nullptr) BmpDestroy(slot);
        // Stored before loading, because the load functions look the picture up in the context. If
        // the file cannot be read, the white fill stays.
        slot = picture;
        if (d->useRollupImage)
            ClrLoadRollupPaintImage(context, nullptr, 0);
        else
            ClrLoadPaintImage(context, nullptr, 0);
    }
    d->image = slot;

    HINSTANCE resources = UtilGetResourceModule();
    d->idleCursor = LoadCursorA(resources, MAKEINTRESOURCEA(14338));
    d->paintCursor = LoadCursorA(resources, MAKEINTRESOURCEA(14339));
    d->pickCursor = LoadCursorA(resources, MAKEINTRESOURCEA(14337));

    // Takes the brush and fill of an earlier set-up with it, so both are created anew below.
    if (d->rasterContext != nullptr) BmpDestroyContext(d->rasterContext);
    d->rasterContext = BmpCreateContext();
    if (d->rasterContext == nullptr) return 0;
    MapPicture(d, d->image);
    ClrColor white = {};
    ClrInitRgbWhite(&white);
    BmpFill *fill = BmpCreateFill(BMP_FILL_UNIFORM, 1, 0, nullptr, nullptr, &white, &white, 0, 0, 0, 0, nullptr,
                                  nullptr, 0);
    if (fill != nullptr) BmpDestroyFill(BmpSetFill(d->rasterContext, fill));
    BmpBrush *brush = BmpCreateBrush(d->brushSize, 0, d->brushLevel, 0, d->brushLevel, d->brushMix, 3,
                                     &kStartBrushColour, nullptr);
    if (brush != nullptr) BmpDestroyBrush(BmpSetBrush(d->rasterContext, brush));
    // A class cursor would be put back by Windows on each move and fight with the SetCursor calls
    // in Mouse. This changes the class, so it holds for its other windows too.
    SetClassLongPtrA(d->hwnd, GCLP_HCURSOR, 0);
    d->active = 1;
    d->skipMove = 1;
    return 1;
}

int PaintAreaSetMode(HWND dialog, int id, int mode) { return SendToArea(dialog, id, PAM_SETMODE, mode); }

int PaintAreaSetBrushMix(HWND dialog, int id, int value) { return SendToArea(dialog, id, PAM_SETBRUSHMIX, value); }

int PaintAreaSetBrushSize(HWND dialog, int id, int value) { return SendToArea(dialog, id, PAM_SETBRUSHSIZE, value); }

int PaintAreaSetBrushLevel(HWND dialog, int id, int value) { return SendToArea(dialog, id, PAM_SETBRUSHLEVEL, value); }

// For callers that changed the picture themselves; the background is not erased, as the picture
// covers it.
int PaintAreaInvalidate(HWND dialog, int id) {
    PaintAreaData *d = ItemData(dialog, id);
    if (d == nullptr) return 0;
    InvalidateRect(d->hwnd, nullptr, FALSE);
    return 1;
}

// Stretches the given image over the whole picture. When it is the picture itself, the copy is
// skipped and the window is just repainted.
int PaintAreaCopyImage(HWND dialog, int id, BmpImage *image) {
    PaintAreaData *d = ItemData(dialog, id);
    if (d == nullptr) return 0;
    BmpImage *picture = Picture(d);
    if (picture == nullptr || image == nullptr) return 0;
    if (image != picture) {
        BmpContext *plain = BmpCreateContext();
        if (plain == nullptr) return 0;
        BmpBlit(plain, picture, 0, 0, picture->width, picture->height, image, 0, 0, image->width, image->height,
                BMP_BLIT_COPY);
        BmpDestroyContext(plain);
    }
    InvalidateRect(d->hwnd, nullptr, FALSE);
    return 1;
}

int PaintAreaGetColour(HWND dialog, int id, ClrColor *out) {
    if (out == nullptr) return 0;
    PaintAreaData *d = ItemData(dialog, id);
    if (d == nullptr) {
        *out = {};
        // Even a failed call leaves a defined record: cleared, but marked as a user colour.
        out->paletteType = PAL_TYPE_USER;
        return 0;
    }
    *out = d->colour;
    return 1;
}

// Stores the colour as RGB. The brush does not change until the next press in paint mode.
int PaintAreaSetColour(HWND dialog, int id, const ClrColor *colour) {
    PaintAreaData *d = ItemData(dialog, id);
    if (d == nullptr || colour == nullptr) return 0;
    ClrConvert(&d->colour, CLR_RGB, colour);
    return 1;
}

LRESULT CALLBACK PaintAreaWndProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_CREATE) {
        // GPTR clears the record, so pointers, mode and the active flag start at zero. The sizes
        // below must be set before the first brush is built.
        auto *d = static_cast<PaintAreaData *>(GlobalAlloc(GPTR, sizeof(PaintAreaData)));
        if (d == nullptr) return -1;
        d->hwnd = hwnd;
        d->brushSize = 25;
        d->brushLevel = 100;
        d->brushMix = 50;
        SetWindowLongPtrA(hwnd, 4, reinterpret_cast<LONG_PTR>(d));
        return 0;
    }
    // Lets the area be clicked without activating its window.
    if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    auto *d = reinterpret_cast<PaintAreaData *>(GetWindowLongPtrA(hwnd, 4));
    // Messages arrive before WM_CREATE and after WM_DESTROY, when there is no record, and go to
    // the default handling. A message of the area's own at such a time is reported; the test needs
    // these ids to lie between PAN_PICKED and PAM_GETBRUSHLEVEL.
    if (d == nullptr) {
        if (message >= PAN_PICKED && message <= PAM_GETBRUSHLEVEL) {
            ErrorBox(1001, kPaintFile, __LINE__, nullptr, 0);
            return 0;
        }
        return DefWindowProcA(hwnd, message, w, l);
    }
    switch (message) {
    case WM_DESTROY:
        Destroy(hwnd, d);
        return 0;
    case WM_PAINT:
        PaintArea(d);
        return 1;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        Mouse(d, message, w, l);
        return 0;
    case PAM_FILL: {
        BmpImage *picture = Picture(d);
        if (picture == nullptr) return 0;
        // A null pointer in l means the area's own current colour.
        FillPicture(picture, l != 0 ? reinterpret_cast<const ClrColor *>(l) : &d->colour);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 1;
    }
    case PAM_SCATTERPALETTE: {
        BmpImage *picture = Picture(d);
        // Scatter uses the picture, the raster context and the palette without testing them, so
        // all three are checked here.
        if (picture == nullptr || d->rasterContext == nullptr || d->context == nullptr) return 0;
        Scatter(d, picture);
        return 1;
    }
    case PAM_GETCOLOR:
        if (l != 0) *reinterpret_cast<ClrColor *>(l) = d->colour;
        return 1;
    case PAM_SETCOLOR:
        if (l != 0) ClrConvert(&d->colour, CLR_RGB, reinterpret_cast<const ClrColor *>(l));
        return 1;
    case PAM_GETMODE: return d->mode;
    case PAM_SETMODE: d->mode = static_cast<int32_t>(w); return 1;
    case PAM_SETBRUSHMIX: return SetAndRebuild(d, &d->brushMix, w);
    case PAM_GETBRUSHMIX: return d->brushMix;
    case PAM_SETBRUSHSIZE: return SetAndRebuild(d, &d->brushSize, w);
    case PAM_GETBRUSHSIZE: return d->brushSize;
    case PAM_SETBRUSHLEVEL: return SetAndRebuild(d, &d->brushLevel, w);
    case PAM_GETBRUSHLEVEL: return d->brushLevel;
    default: break;
    }
    return DefWindowProcA(hwnd, message, w, l);
}
