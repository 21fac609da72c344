// The colour control: its data block, the choice of view, the colour it holds and the
// messages it answers. The views' drawing and mouse handling are in clrviewdraw.cpp,
// the palette view in clrpalview.cpp.
#include "ui/colour/clrctrlpriv.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "base/base.h"

namespace {

// Passed on as the source name for the error box shown when one of the control's own messages
// reaches a window without data.
const char kFile[] = "clrctrl.cpp";
// Loaded on first request and shared by all controls. Destroying any one control clears it, and
// the next request loads it again.
HCURSOR g_dragCursor = nullptr;

// RGB components are stored blue first: RGB(255, 128, 0) becomes comp {0, 128, 255, 0}.
// ClrCtrlFillSwatch reads them back in the same order.
ClrColor RgbOf(COLORREF c) {
    ClrColor colour = {CLR_RGB, 5, 0, {GetBValue(c), GetGValue(c), GetRValue(c), 0}};
    return colour;
}

// The caller owns the context and, when fill is given, the uniform white fill; ClrCtrlDestroyData
// releases both. If the fill cannot be made, the context is still returned and *fill is null.
BmpContext *NewRasterContext(BmpFill **fill) {
    BmpContext *context = BmpCreateContext();
    if (context == nullptr) return nullptr;
    if (fill != nullptr) {
        ClrColor white = {CLR_RGB, 5, 0, {255, 255, 255, 0}};
        *fill = BmpCreateFill(BMP_FILL_UNIFORM, 1, 0, nullptr, nullptr, &white, &white, 0, 0, 0, 0, nullptr, nullptr,
                              0);
        if (*fill != nullptr) BmpSetFill(context, *fill);
    }
    BmpSetScale(context, 1, 1, 1, -1);
    return context;
}

// The geometry is laid out from a zero origin, in the window's own coordinates: a rect of (10, 20,
// 110, 70) gives (0, 0, 100, 50).
void LayoutFromRect(ClrCtrlData *data) {
    RECT local = {0, 0, data->rect.right - data->rect.left, data->rect.bottom - data->rect.top};
    ClrCtrlLayout(&data->geo, &local);
    data->labelsStale = 1;
}

// Paints in three stages: bring the cached view image up to date, draw the view, then record what
// is on the screen. The palette, blend grid and registration views draw straight to the window and
// skip the cached image.
void PaintView(ClrCtrlData *data) {
    PAINTSTRUCT ps;
    if (!GetUpdateRect(data->hwnd, nullptr, FALSE)) return;
    const ClrColor oldBack = data->backColour;
    data->backColour = RgbOf(GetSysColor(COLOR_BTNFACE));
    // The face colour is part of the cached image, so a change of system colours forces a rebuild.
    if (!ClrEqual(&oldBack, &data->backColour)) data->imageKind = 0;
    const int kind = data->viewKind;
    const bool straight = kind == CCV_PALETTE || kind == CCV_BLEND_GRID || kind == CCV_SWATCH_REGISTRATION;
    if (data->attached && !straight) {
        ClrCtrlSetRenderMode(data->selectionContext);
        ClrViewBuildImage(data);
        ClrCtrlRestoreRenderMode(data->selectionContext);
    }
    HDC dc = BeginPaint(data->hwnd, &ps);
    // BeginPaint and EndPaint run even when nothing is drawn, because they validate the update
    // region; without them WM_PAINT would keep coming.
    if (!data->attached) {
        EndPaint(data->hwnd, &ps);
        return;
    }
    HPALETTE oldPalette = nullptr;
    if (data->selectionContext != nullptr) {
        HPALETTE p = PalGetLogicalPalette(data->selectionContext);
        if (p != nullptr) {
            // Selected as a background palette, so painting does not take the system palette from
            // the foreground window. The old palette goes back before EndPaint.
            oldPalette = SelectPalette(dc, p, TRUE);
            RealizePalette(dc);
        }
    }
    if (kind == CCV_PALETTE) {
        ClrPalPaint(data, dc);
    } else if (kind == CCV_BLEND_GRID) {
        ClrGridPaint(data, dc);
    } else if (kind == CCV_SWATCH_REGISTRATION) {
        FillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
    } else {
        // Off-screen first, then one transfer: no flicker.
        RECT client;
        GetClientRect(data->hwnd, &client);
        // At least one pixel each way, since CreateCompatibleBitmap answers a zero size with a
        // monochrome 1 by 1 bitmap.
        const int w = client.right > 0 ? client.right : 1, h = client.bottom > 0 ? client.bottom : 1;
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
        HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
        const RECT all = {0, 0, w, h};
        // A new bitmap has undefined contents, and the view image need not cover the whole client
        // area.
        FillRect(memory, &all, GetSysColorBrush(COLOR_BTNFACE));
        if (data->viewImage != nullptr) {
            // The corners are inclusive: an image 100 pixels wide spans 0 to 99.
            const BmpRect target = {0, 0, data->viewImage->width - 1, data->viewImage->height - 1};
            BmpDrawToDC(data->display, memory, data->viewImage, &target, nullptr);
        }
        BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(memory, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(memory);
        // The overlay goes on the window itself after the transfer, so the cached image stays free
        // of markers and can be reused when only the colour changes.
        if (kind != CCV_SWATCH && kind != CCV_SWATCH_MODEL) ClrViewDrawOverlay(data, dc);
        // Remembers which colour the markers now stand for; ClrCtrlApplyColor needs it to take
        // them off again.
        data->drawn = data->current;
    }
    if (oldPalette != nullptr) SelectPalette(dc, oldPalette, TRUE);
    EndPaint(data->hwnd, &ps);
    data->painted = 1;
}

// Hands the mouse to the palette, the grid or the colour-model view. The press handlers start a
// drag by setting dragState, which decides the capture here and is cleared on release.
void RouteMouse(ClrCtrlData *data, UINT message, WPARAM w, LPARAM l) {
    // The casts keep the sign: with the mouse captured, a point left of the window arrives as
    // 0xFFFB and must become -5, not 65531.
    const int x = static_cast<short>(LOWORD(l)), y = static_cast<short>(HIWORD(l));
    const int kind = data->viewKind;
    if (!data->attached) return;
    if (message == WM_LBUTTONDOWN) {
        // A left press while the right button is held starts nothing.
        if (w & MK_RBUTTON) return;
        if (kind == CCV_PALETTE)
            ClrPalPress(data, x, y);
        else if (kind == CCV_BLEND_GRID)
            ClrGridPress(data, x, y);
        else
            ClrViewPress(data, x, y);
        // Capture keeps moves and the release coming when the pointer leaves the window during a
        // drag.
        if (data->dragState != 0) SetCapture(data->hwnd);
    } else if (message == WM_MOUSEMOVE) {
        // The palette and grid get each move, dragging or not; the other views get moves only
        // during a drag and otherwise just show the cursor that fits the marker.
        if (kind == CCV_PALETTE) {
            ClrPalDrag(data, x, y);
        } else if (kind == CCV_BLEND_GRID) {
            ClrGridDrag(data);
        } else if (data->dragState != 0) {
            ClrViewDrag(data, x, y);
        } else {
            SetCursor(ClrViewOverMarker(data, x, y) ? data->hotCursor : LoadCursor(nullptr, IDC_ARROW));
        }
    } else if (message == WM_LBUTTONUP) {
        if (kind == CCV_PALETTE)
            ClrPalRelease(data, x, y);
        else if (kind == CCV_BLEND_GRID)
            ClrGridRelease(data, x, y);
        else if (data->dragState != 0)
            ClrViewRelease(data, x, y);
        // Cleared only after the release handlers have run, so they can still see which drag was
        // ending.
        data->dragState = 0;
        if (GetCapture() == data->hwnd) ReleaseCapture();
    }
}

}  // namespace

// The data pointer lives in the window's extra bytes at offset 4, so the class must reserve 4
// bytes plus a pointer. The result is null before ClrCtrlCreateData and after ClrCtrlDestroyData.
ClrCtrlData *ClrCtrlGetData(HWND window) {
    if (window == nullptr) return nullptr;
    return reinterpret_cast<ClrCtrlData *>(GetWindowLongPtrA(window, 4));
}

ClrCtrlData *ClrCtrlItemData(HWND dialog, int id) { return ClrCtrlGetData(GetDlgItem(dialog, id)); }

HCURSOR ClrCtrlDragCursor(void) {
    if (g_dragCursor == nullptr) g_dragCursor = LoadCursorA(UtilGetResourceModule(), MAKEINTRESOURCEA(14336));
    return g_dragCursor;
}

void ClrCtrlReleaseDragCursor(void) {
    // Cursors loaded from resources are shared: forgetting the handle is enough.
    g_dragCursor = nullptr;
}

// Changes the render mode only for intent 1: mode 1 when proofing on the display, otherwise 2.
// Each call needs a matching ClrCtrlRestoreRenderMode with the same context, and the intent must
// not change in between, since both test it.
void ClrCtrlSetRenderMode(ClrUIContext *context) {
    if (context != nullptr && CmsGetIntent(context->settings) == 1) CmsSetRenderMode(context->displayProof ? 1 : 2);
}

void ClrCtrlRestoreRenderMode(ClrUIContext *context) {
    if (context != nullptr && CmsGetIntent(context->settings) == 1) CmsRestoreRenderMode();
}

// With intent 1 the conversion runs inside the context's render mode; without a context, or with
// another intent, it goes through ClrConvertInContext with a null context. A null target or source
// changes nothing.
void ClrConvertColor(ClrUIContext *selectionContext, ClrColor *target, int model, const ClrColor *source) {
    if (target == nullptr || source == nullptr) return;
    if (selectionContext == nullptr || CmsGetIntent(selectionContext->settings) != 1) {
        ClrConvertInContext(nullptr, target, model, source);
        return;
    }
    ClrCtrlSetRenderMode(selectionContext);
    ClrConvert(target, model, source);
    ClrCtrlRestoreRenderMode(selectionContext);
}

// Called on WM_CREATE; null makes the creation of the window fail. The block starts zeroed, so the
// control is unattached, has no view and owns nothing until the steps below fill it in.
ClrCtrlData *ClrCtrlCreateData(HWND window) {
    auto *data = static_cast<ClrCtrlData *>(std::calloc(1, sizeof(ClrCtrlData)));
    if (data == nullptr) return nullptr;
    SetWindowLongPtrA(window, 4, reinterpret_cast<LONG_PTR>(data));
    data->hwnd = window;
    data->backColour = RgbOf(GetSysColor(COLOR_BTNFACE));
    RECT r;
    GetWindowRect(window, &r);
    // A child window keeps its rectangle in parent client coordinates, a pop-up in screen
    // coordinates. The RECT is mapped as two points.
    if (!(GetWindowLongA(window, GWL_STYLE) & WS_POPUP) && GetParent(window) != nullptr)
        MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT *>(&r), 2);
    data->rect = r;
    LayoutFromRect(data);
    ClrPalInitData(data);
    data->rasterContext = NewRasterContext(&data->areaFill);
    data->swatchContext = NewRasterContext(nullptr);
    ClrGridInitData(data);
    data->layout.selection = -1;
    data->selection = 0;
    return data;
}

void ClrCtrlRemoveCheckBox(ClrCtrlData *data) {
    if (data->checkBox == nullptr) return;
    // The button procedure goes back before the property is removed and the window destroyed, so
    // the closing messages do not reach the subclass procedure.
    SetWindowLongPtrA(data->checkBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ClrUIGetButtonProc()));
    RemovePropA(data->checkBox, "CTRLPROP");
    DestroyWindow(data->checkBox);
    data->checkBox = nullptr;
}

// Runs on WM_NCDESTROY and releases what the control owns. A window whose slot is already cleared
// is left alone.
void ClrCtrlDestroyData(HWND window) {
    ClrCtrlData *data = ClrCtrlGetData(window);
    if (data == nullptr) return;
    ClrCtrlRemoveCheckBox(data);
    if (GetCapture() == window) ReleaseCapture();
    KillTimer(window, CC_TIMER_REPEAT);
    for (BmpImage *image : {data->viewImage, data->swatchImageCmyk, data->swatchImageRgb})
        if (image != nullptr) BmpDestroy(image);
    if (data->rasterContext != nullptr) BmpDestroyContext(data->rasterContext);
    if (data->swatchContext != nullptr) BmpDestroyContext(data->swatchContext);
    if (data->areaFill != nullptr) BmpDestroyFill(data->areaFill);
    // Only the display made by ClrCtrlAttach is destroyed; one passed in or taken from the
    // selection context belongs to others.
    if (data->ownDisplay != nullptr) BmpDestroyDisplay(data->ownDisplay);
    ClrGridFreeData(data);
    ClrPalFreeData(data);
    if (data->idleCursor != nullptr) DestroyCursor(data->idleCursor);
    if (data->hotCursor != nullptr) DestroyCursor(data->hotCursor);
    // The slot is cleared before the block is freed, so a later lookup finds null instead of a
    // dangling pointer.
    SetWindowLongPtrA(window, 4, 0);
    std::free(data);
    ClrCtrlReleaseDragCursor();
}

// Until this succeeds the control paints no view and ignores the mouse. With byHandle set, window
// is the control itself; otherwise it is the dialog that holds item id. The display is the one
// given, else the context's, else one of the control's own. Repeated calls reuse the own display
// and the cursors.
int ClrCtrlAttach(ClrUIContext *selectionContext, HWND window, int byHandle, int id, HINSTANCE moduleHandle,
                  BmpDisplay *display) {
    ClrCtrlData *data = byHandle ? ClrCtrlGetData(window) : ClrCtrlItemData(window, id);
    if (data == nullptr) return 0;
    data->attached = 1;
    data->moduleHandle = moduleHandle;
    data->selectionContext = selectionContext;
    data->display = display;
    if (data->display == nullptr && selectionContext != nullptr) data->display = selectionContext->display;
    if (data->display == nullptr) {
        if (data->ownDisplay == nullptr) data->ownDisplay = BmpCreateDisplay();
        data->display = data->ownDisplay;
    }
    const HINSTANCE resources = UtilGetResourceModule();
    if (data->idleCursor == nullptr)
        data->idleCursor = static_cast<HCURSOR>(LoadImageA(resources, MAKEINTRESOURCEA(14338), IMAGE_CURSOR, 0, 0, 0));
    if (data->hotCursor == nullptr)
        data->hotCursor = static_cast<HCURSOR>(LoadImageA(resources, MAKEINTRESOURCEA(14337), IMAGE_CURSOR, 0, 0, 0));
    return 1;
}

// Stores the new area and lays the geometry out, but neither moves nor repaints the window;
// ClrCtrlSetViewData places the window inside this rectangle.
int ClrCtrlSetRect(HWND window, const RECT *rect) {
    ClrCtrlData *data = ClrCtrlGetData(window);
    if (data == nullptr || rect == nullptr) return 0;
    data->rect = *rect;
    LayoutFromRect(data);
    data->imageKind = 0;
    return 1;
}

int ClrCtrlSetView(HWND dialog, int id, int kind, const PaletteLayout *layout) {
    return ClrCtrlSetViewData(ClrCtrlItemData(dialog, id), kind, layout);
}

// Switches the view, then sizes, centres and repaints the window. Kinds 1 to 15 are taken except
// CCV_SWATCH; a palette view also needs a layout of type 1 to 3 or 5 to 11.
int ClrCtrlSetViewData(ClrCtrlData *data, int kind, const PaletteLayout *layout) {
    if (data == nullptr || kind < 1 || kind > 15 || kind == CCV_SWATCH) return 0;
    if (kind == CCV_PALETTE && (layout == nullptr || layout->type < 1 || layout->type > 11 || layout->type == 4))
        return 0;
    data->viewKind = kind;
    if (kind != CCV_PALETTE) ClrCtrlRemoveCheckBox(data);
    int width = data->rect.right - data->rect.left;
    int height = data->rect.bottom - data->rect.top;
    // From here on ClrCtrlApplyColor converts incoming colours to the model of the current colour.
    data->convert = 1;
    data->markersShown = 0;
    data->discRadiusDrawn = 0;
    bool scrollBar = false;
    ClrViewSetModel(data, kind);
    if (kind == CCV_PALETTE) {
        // Goes in as the space available and comes back as the size the palette asks for.
        SIZE size = {width, height};
        if (!ClrPalLayout(data, layout, data->relayoutBusy, 0, &size)) return 0;
        width = size.cx;
        height = size.cy;
        scrollBar = !data->layout.noScrollBar;
    } else if (kind == CCV_BLEND_GRID) {
        ClrGridSetView(data);
    } else if (kind != CCV_TINT_RAMP && kind != CCV_SWATCH_MODEL) {
        width = ClrViewNarrowWidth(data);
    }
    if (kind == CCV_TINT_RAMP && layout != nullptr) {
        data->rampStart = layout->rampStart;
        data->rampEnd = layout->rampEnd;
    }
    const int rectW = data->rect.right - data->rect.left, rectH = data->rect.bottom - data->rect.top;
    // Centres the view in its rectangle: a view 160 wide in a space of 200 starts 20 pixels in.
    // With a check box present the top edge stays at the rectangle's top.
    const int left = data->rect.left + (rectW - width) / 2;
    const int top = data->checkBox != nullptr ? data->rect.top : data->rect.top + (rectH - height) / 2;
    // Both scroll bar styles are cleared first, so none is left over from an earlier palette view.
    LONG style = GetWindowLongA(data->hwnd, GWL_STYLE) & ~(WS_HSCROLL | WS_VSCROLL);
    if (scrollBar) style |= data->layout.horizontal ? WS_HSCROLL : WS_VSCROLL;
    SetWindowLongA(data->hwnd, GWL_STYLE, style);
    if (scrollBar) {
        const int bar = data->layout.horizontal ? SB_HORZ : SB_VERT;
        SetScrollRange(data->hwnd, bar, 0, data->layout.horizontal ? 0 : 100, FALSE);
        SetScrollPos(data->hwnd, bar, 0, FALSE);
        ClrPalUpdateScrollRange(data);
    }
    // SWP_FRAMECHANGED makes Windows recompute the frame; without it the changed scroll bar styles
    // would not take effect.
    SetWindowPos(data->hwnd, nullptr, left, top, width, height + 1, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    data->imageKind = 0;
    InvalidateRect(data->hwnd, nullptr, FALSE);
    return 1;
}

// Stores a colour, updates the markers if asked and tells the parent. The colour is converted
// first when the view has a model; with model 0 it is taken as it comes.
void ClrCtrlApplyColor(ClrCtrlData *data, const ClrColor *colour, int redraw, LPARAM notifyValue, int notify,
                       int silent) {
    if (data == nullptr || colour == nullptr) return;
    ClrColor next;
    if (data->convert && data->current.model != 0)
        ClrConvertColor(data->selectionContext, &next, data->current.model, colour);
    else
        next = *colour;
    // The markers to take off belong to the colour last drawn, so it is saved before drawn is
    // overwritten below.
    const ClrColor old = data->drawn;
    data->current = next;
    const int kind = data->viewKind;
    const bool marked = kind != CCV_PALETTE && kind != CCV_BLEND_GRID && kind != CCV_SWATCH &&
                        kind != CCV_SWATCH_MODEL && kind != CCV_SWATCH_REGISTRATION;
    if (data->painted && redraw && marked) {
        // If the background depends on the change, the whole view is repainted; otherwise only the
        // markers move.
        if (ClrViewNeedsRebuild(data, &old, &data->current)) {
            InvalidateRect(data->hwnd, nullptr, FALSE);
        } else if (std::memcmp(&old, &data->current, sizeof old) != 0) {
            HDC dc = GetDC(data->hwnd);
            // The markers are drawn with XOR: drawing the old colour's again erases them, then the
            // new ones go on. An unchanged colour skips both.
            ClrViewDrawMarkers(data, dc, &old);
            ClrViewDrawMarkers(data, dc, &data->current);
            ReleaseDC(data->hwnd, dc);
        }
    }
    data->drawn = data->current;
    // Posted, not sent, so the parent handles it after this call has returned. It gets the control
    // id in wParam and notifyValue in lParam.
    if (notify == 1 && !silent && GetParent(data->hwnd) != nullptr)
        PostMessageA(GetParent(data->hwnd), CCN_COLORCHANGED, static_cast<WPARAM>(GetDlgCtrlID(data->hwnd)),
                     notifyValue);
}

int ClrCtrlSetColor(HWND dialog, int id, const ClrColor *colour, int redraw, int silent) {
    ClrCtrlData *data = ClrCtrlItemData(dialog, id);
    if (data == nullptr || colour == nullptr) return 0;
    // A palette view reports success but keeps its colour; its selection is set by messages
    // instead.
    if (data->viewKind == CCV_PALETTE) return 1;
    ClrCtrlApplyColor(data, colour, redraw, 0, 1, silent);
    return 1;
}

int ClrCtrlSetSwatch(HWND dialog, int id, int swatch) {
    ClrCtrlData *data = ClrCtrlItemData(dialog, id);
    if (data == nullptr || swatch < 0 || swatch > 2) return 0;
    // The swatch takes up the whole client area as it is at this moment.
    GetClientRect(data->hwnd, &data->swatchRect[swatch]);
    return 1;
}

int ClrCtrlSetSwatchColour(HWND dialog, int id, int swatch, const ClrColor *colour) {
    // ClrCtrlSetSwatch checks both the control and the index, so the lookup below cannot yield
    // null. It also resets the swatch rectangle.
    if (colour == nullptr || !ClrCtrlSetSwatch(dialog, id, swatch)) return 0;
    ClrCtrlItemData(dialog, id)->swatchColour[swatch] = *colour;
    return 1;
}

// Sends the drop point in screen coordinates, x in wParam and y in lParam. Either can be negative
// on a second monitor, so the parent must read them as signed.
void ClrCtrlSendDrop(ClrCtrlData *data, POINT client) {
    ClientToScreen(data->hwnd, &client);
    HWND parent = GetParent(data->hwnd);
    if (parent != nullptr) SendMessageA(parent, CCM_DROPCOLOR, static_cast<WPARAM>(client.x), client.y);
}

// Fills the small image with the colour and draws it over rect. CMYK colours use the CMYK image
// when there is one, all others the RGB image.
void ClrCtrlFillSwatch(BmpImage *rgbImage, BmpImage *cmykImage, BmpContext *rasterContext, BmpDisplay *display,
                       HDC dc, const RECT *rect, const ClrColor *colour) {
    if (rect == nullptr || colour == nullptr || dc == nullptr) return;
    bool cmyk = colour->model == CLR_CMYK_PERCENT || colour->model == CLR_CMYK255;
    if (colour->model == CLR_SPOT) {
        ClrColor ink;
        InkGetColor(ClrGetShort(colour, 0), &ink);
        // A spot colour follows its ink: any ink not defined in RGB goes through the CMYK image.
        cmyk = ink.model != CLR_RGB;
    }
    BmpImage *image = cmyk && cmykImage != nullptr ? cmykImage : rgbImage;
    if (image == nullptr || rasterContext == nullptr || display == nullptr) {
        // Without the images a plain brush of the colour's RGB form stands in.
        ClrColor rgb;
        ClrConvertInContext(nullptr, &rgb, CLR_RGB, colour);
        HBRUSH brush = CreateSolidBrush(RGB(rgb.comp[2], rgb.comp[1], rgb.comp[0]));
        FillRect(dc, rect, brush);
        DeleteObject(brush);
        return;
    }
    // The colour UI's contexts flip rows: the image origin is its top row.
    const BmpPoint origin = {0, image->height - 1};
    BmpSetImageOrigin(nullptr, rasterContext, &origin);
    BmpFillRect(rasterContext, image, 0, 0, image->width, image->height, colour);
    // RECT leaves out its right and bottom edges, BmpRect includes them: 10 to 30 becomes 10 to
    // 29.
    const BmpRect target = {rect->left, rect->top, rect->right - 1, rect->bottom - 1};
    BmpDrawToDC(display, dc, image, &target, nullptr);
}

int ClrCtrlCommonMessage(HWND hwnd, UINT message, WPARAM w, LPARAM l, const char *source, UINT last,
                         ClrCtrlData **data, LRESULT *result) {
    *result = 0;
    // Handled before the data lookup, as this is the last message a window gets and the data is
    // freed here.
    if (message == WM_NCDESTROY) {
        ClrCtrlDestroyData(hwnd);
        *result = DefWindowProcA(hwnd, message, w, l);
        return 1;
    }
    // A click does not activate the window, but the click itself is still delivered.
    if (message == WM_MOUSEACTIVATE) {
        *result = MA_NOACTIVATE;
        return 1;
    }
    *data = ClrCtrlGetData(hwnd);
    if (*data == nullptr) {
        // Messages such as WM_NCCREATE arrive before the data exists and need the default
        // handling. One of the control's own messages, up to last, is reported as an error and
        // answered with 0.
        if (message >= CCN_COLORCHANGED && message <= last)
            ErrorBox(1001, source, __LINE__, nullptr, 0);
        else
            *result = DefWindowProcA(hwnd, message, w, l);
        return 1;
    }
    if (message == CCM_GETCOLOR) {
        if (l != 0) *reinterpret_cast<ClrColor *>(l) = (*data)->current;
        *result = 1;
        return 1;
    }
    if (message == CCM_GETLAYOUT) {
        if (l != 0) {
            *reinterpret_cast<PaletteLayout *>(l) = (*data)->layout;
            // The copy gets no pointer to the palette the control is showing.
            reinterpret_cast<PaletteLayout *>(l)->palette = nullptr;
        }
        *result = 1;
        return 1;
    }
    return 0;
}

// LineTo leaves out its end point: a line from x 0 to 10 colours pixels 0 to 9.
void ClrCtrlSysLine(HDC dc, int colour, int x0, int y0, int x1, int y1) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(colour));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

LRESULT CALLBACK ClrCtrlWndProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    // Handled before ClrCtrlCommonMessage, which would find no data yet. Returning -1 cancels the
    // creation of the window.
    if (message == WM_CREATE) return ClrCtrlCreateData(hwnd) != nullptr ? 0 : -1;
    LRESULT result = 0;
    ClrCtrlData *data = nullptr;
    // Past this point data is not null.
    if (ClrCtrlCommonMessage(hwnd, message, w, l, kFile, CCM_ADDGRIDTOPALETTE, &data, &result)) return result;
    switch (message) {
    // Claims the background is erased, so Windows does not clear it before each paint and cause
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
        PaintView(data);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        RouteMouse(data, message, w, l);
        return 0;
    case WM_TIMER:
        if (w == CC_TIMER_REPEAT) ClrPalTimer(data);
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The end of scrolling also stops the auto-repeat timer of the palette arrows.
        if (LOWORD(w) == SB_ENDSCROLL) KillTimer(hwnd, CC_TIMER_REPEAT);
        if (data->viewKind == CCV_PALETTE) ClrPalScroll(data, LOWORD(w), static_cast<short>(HIWORD(w)));
        return 0;
    case CCN_COLORCHANGED: return 0;
    case CCM_QUERY: return -1;
    // The line and page messages are turned into scroll messages, so they act only in a palette
    // view. WM_VSCROLL serves a horizontal palette too, as both scroll messages share one case.
    case CCM_LINEUP: SendMessageA(hwnd, WM_VSCROLL, SB_LINEUP, 0); return 0;
    case CCM_LINEDOWN: SendMessageA(hwnd, WM_VSCROLL, SB_LINEDOWN, 0); return 0;
    case CCM_PAGEUP: SendMessageA(hwnd, WM_VSCROLL, SB_PAGEUP, 0); return 0;
    case CCM_PAGEDOWN: SendMessageA(hwnd, WM_VSCROLL, SB_PAGEDOWN, 0); return 0;
    default: break;
    }
    // Messages 2050 to 2063 belong to the blend grid; those it does not handle answer 0.
    if (message >= CCM_SETCORNER && message <= CCM_ADDGRIDTOPALETTE) {
        if (ClrGridMessage(data, message, w, l, &result)) return result;
        return 0;
    }
    if (message >= CCM_DROPCOLOR && message <= CCM_GETTOPINDEX) {
        if (ClrPalMessage(data, message, w, l, &result)) return result;
        // Index 0 is a real entry, so an unhandled query for the selection or top index answers
        // -1.
        return message == CCM_GETSEL || message == CCM_GETTOPINDEX ? -1 : 0;
    }
    return DefWindowProcA(hwnd, message, w, l);
}
