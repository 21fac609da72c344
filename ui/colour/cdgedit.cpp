// The colour dialog: one colour shown as numbers in a colour model, as an entry of a
// palette or as a blend-grid mix, with the user palette's strip below. Cancel gives the
// palette context back exactly as it was before the dialog.
#include "ui/colour/cdgedit.h"

#include <cassert>
#include <cstdio>
#include <new>
#include <utility>
#include <cstring>

#include "ui/colour/cdgdialog.h"
#include "ui/colour/cdgscreen.h"
#include "graphics/colour/colour.h"
#include "ui/colour/clrfiles.h"
#include "ui/colour/clrpaint.h"
#include "ui/colour/clrpicker.h"
#include "graphics/bitmap/bitmap.h"
#include "ui/colour/clrctrlpriv.h"
#include "base/base.h"
#include "ui/framework/framework.h"
#include "print/procs/psprocs.h"
#include "resources/resource.h"
#include "ui/look/look.h"

namespace {

// While this is set, CDGEditColor hands the whole call to it before its null checks and before any
// palette state is saved, so the runner deals with the caller's own colour and screen.
CDGEditColorRunner g_runner = nullptr;
CDGMenuRunner g_menuRunner = nullptr;
int g_gridModel = CLR_RGB; /* the mixers' grid model, kept for the run */
// Toggled by CDG_CMD_NAMES and passed on as the list mode of palette views in ApplyType. It
// belongs to the process and not to one dialog, so the next dialog opens with the last choice.
int g_showNames = 1;
char g_lastName[33]; /* the name of the last dialog that ended, for CDGRunDialog's caller */
bool g_lastDrawnPressed[2]; /* buttons 66 and 67, shared by all colour dialogs */

// The position in this table is the index into CDGDialogData::values: box 20 fills values[0] and
// box 26 fills values[3]. The label of each box is the control with the next id, such as 21 for
// box 20.
const int kBoxes[4] = {CDG_BOX_1, CDG_BOX_2, CDG_BOX_3, CDG_BOX_4};
// Entry i belongs to menu command CDG_CMD_BRUSH_SIZE + i, both when the command sets the size and
// when CDGCheckOptionsMenu compares the current size for the check mark. The levels below pair
// with CDG_CMD_BRUSH_LEVEL in the same way.
const int kBrushSizes[3] = {10, 25, 40};
const int kBrushLevels[3] = {100, 50, 0};

struct TypeEntry { int type; UINT text; };
// The order is the order in the combo box, and a selection there is turned back into a type by its
// position. The first entry of each table is also what FillList falls back to when the current
// type is not in the list.
const TypeEntry kModels[] = {{8, 14348}, {0, 14353}, {5, 14354}, {1, 14355}, {2, 14356},
                             {7, 14366}, {3, 14364}, {6, 14365}, {4, 14357}, {21, 14370}};
const TypeEntry kPalettes[] = {{10, 14358}, {17, 14362}, {11, 14359}, {12, 14360},
                               {13, 14361}, {14, 14371}, {15, 14372}, {16, 14373}};
const TypeEntry kMixers[] = {{20, 14369}, {19, 14368}};

// One number box of a colour model: the control id, the string id of its label and the inclusive
// range the user may enter.
struct NumberBox { int id; UINT label; int low, high; };
struct TypeBoxes { int count; NumberBox boxes[4]; };

bool IsPaletteType(int type) { return type >= 10 && type <= 17; }

// The result is the id of the mode's radio button, so it goes straight into CheckRadioButton and
// into the label arithmetic of FillList. Types 0 to 9, 18 and 21 count as models.
int ModeOfType(int type) {
    if (IsPaletteType(type)) return CDG_MODE_PALETTES;
    if (type == 19 || type == 20) return CDG_MODE_MIXERS;
    return CDG_MODE_MODELS;
}

// The list of a mode: entries in order, the reduced lists leave the L*a*b* ones out.
int ListOf(int mode, int reduced, TypeEntry *out) {
    const TypeEntry *all = mode == CDG_MODE_PALETTES ? kPalettes : mode == CDG_MODE_MIXERS ? kMixers : kModels;
    // These counts must follow the three tables above. The callers pass buffers of 10 entries,
    // which the longest table, the models, fills completely.
    const int n = mode == CDG_MODE_PALETTES ? 8 : mode == CDG_MODE_MIXERS ? 2 : 10;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const int t = all[i].type;
        // Types 3, 14 and 15 are the ones CDGTypeOfColour gives to L*a*b* colours. Leaving them
        // out shifts the later positions, so a combo index has to be resolved through a list made
        // with the same reduced flag.
        if (reduced && (t == 3 || t == 14 || t == 15)) continue;
        out[count++] = all[i];
    }
    return count;
}

// Looks up the view for a type and, when asked, the palette behind it; an out-of-range type is
// treated as type 0. The palette table mirrors the origins tested in CDGTypeOfColour: origin 8
// gives type 17 there, and type 17 gives palette 8 here. A change to one side needs the same
// change on the other.
int ViewKindOfType(int type, int *paletteType) {
    static const int kinds[22] = {5, 1, 3, 7, 6, 5, 9, 10, 2, 0, 4, 4, 4, 4, 4, 4, 4, 4, 0, 12, 13, 14};
    static const int palettes[22] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 7, 3, 2, 1, 9, 10, 11, 8, 5, 5, 5, 5};
    if (type < 0 || type > 21) type = 0;
    if (paletteType != nullptr) *paletteType = palettes[type];
    return kinds[type];
}

// The model the boxes show for a type (mixers: the grid model).
int ModelOfType(int type) {
    // Slots 19 and 20 hold 0 but are not read, because the next line answers the mixers from
    // g_gridModel. Palette types other than 10 show their colours as model 2, and type 10 shows
    // them as model 5.
    static const int models[22] = {2, 5, 6, 12, 9, 3, 11, 7, 4, 2, 5, 2, 2, 2, 2, 2, 2, 2, 5, 0, 0, 2};
    if (type == 19 || type == 20) return g_gridModel;
    return type >= 0 && type <= 21 ? models[type] : 2;
}

// Chooses the boxes, labels and ranges for a type. The box ids decide which slot of values a
// number lands in, so the layout here must agree with CDGSetNumboxes and RebuildColour. Grey uses
// box 26 alone, which is why both of those work with values[3] for it.
TypeBoxes BoxesOf(int type) {
    const TypeBoxes cmyk100 = {4, {{20, 14377, 0, 100}, {22, 14378, 0, 100}, {24, 14379, 0, 100}, {26, 14380, 0, 100}}};
    const TypeBoxes cmyk255 = {4, {{20, 14377, 0, 255}, {22, 14378, 0, 255}, {24, 14379, 0, 255}, {26, 14380, 0, 255}}};
    const TypeBoxes rgb = {3, {{20, 14381, 0, 255}, {22, 14382, 0, 255}, {24, 14383, 0, 255}}};
    const TypeBoxes hsb = {3, {{20, 14384, 0, 360}, {22, 14385, 0, 100}, {24, 14386, 0, 100}}};
    const TypeBoxes grey = {1, {{26, 14375, 0, 255}}};
    int t = type;
    if (t == 19 || t == 20) {
        switch (g_gridModel) {
        case 2: return cmyk100;
        case 6: return hsb;
        case 9: return grey;
        // The mixers show L*a*b* components as they are stored, with a* and b* from -128 to 127.
        // Type 3 below shows the same model scaled to 0 to 100 and -60 to 60, and the mixer tests
        // in RebuildColour and CDGSetNumboxes keep the two apart.
        case 12: return {3, {{20, 14387, 0, 255}, {22, 14388, -128, 127}, {24, 14389, -128, 127}}};
        default: return rgb;
        }
    }
    switch (t) {
    case 1: case 10: return rgb;
    case 2: return hsb;
    case 3: return {3, {{20, 14387, 0, 100}, {22, 14388, -60, 60}, {24, 14389, -60, 60}}};
    case 4: return grey;
    case 5: return cmyk255;
    case 6: return {3, {{20, 14390, 0, 255}, {22, 14391, 0, 255}, {24, 14392, 0, 255}}};
    case 7: return {3, {{20, 14394, 0, 360}, {22, 14393, 0, 100}, {24, 14395, 0, 100}}};
    case 8: return {3, {{20, 14377, 0, 255}, {22, 14378, 0, 255}, {24, 14379, 0, 255}}};
    default: return cmyk100;
    }
}

// Null before WM_INITDIALOG has stored the record and again once WM_DESTROY has cleared it.
// CDGDialogProc returns FALSE for messages that arrive in those periods.
CDGDialogData *DataOf(HWND dialog) { return reinterpret_cast<CDGDialogData *>(GetWindowLongPtrA(dialog, DWLP_USER)); }

// A control the template does not have is passed over, so callers can list ids without testing for
// them.
void Show(HWND dialog, int id, bool show) {
    HWND item = GetDlgItem(dialog, id);
    if (item != nullptr) ShowWindow(item, show ? SW_SHOW : SW_HIDE);
}

// Components are stored as unsigned bytes while a* and b* are signed: the byte 196 reads back as
// -60.
int Signed8(uint8_t b) { return static_cast<int8_t>(b); }

// Finds the name of the current colour in the palette of the shown type and puts it in the record
// and the name box. No match leaves the name empty. The record keeps at most 32 characters, as
// lstrcpynA counts the terminator in its size.
void ShowName(CDGDialogData *d) {
    int palette = 5;
    ViewKindOfType(d->type, &palette);
    char name[PAL_DECORATED_SIZE] = "";
    ClrColor *c = d->colour;
    if (palette == PAL_TYPE_INKS && c->model == CLR_SPOT) {
        // An ink is named by its number, held in the short at offset 0, so its tint at offset 2
        // plays no part in the lookup.
        InkGetName(static_cast<uint16_t>(ClrGetShort(c, 0)), name, sizeof name);
    } else if (PalFindColor(d->context, palette, c, name) < 0) {
        name[0] = '\0';
        // A colour in 0 to 255 steps can stand in the palette as percentages. The second search
        // uses a converted copy, so the colour itself keeps its model and precision.
        if (c->model == CLR_CMYK255) {
            ClrColor percent;
            ClrCmyk255ToPercent(&percent, c);
            if (PalFindColor(d->context, palette, &percent, name) < 0) name[0] = '\0';
        }
    }
    lstrcpynA(d->name, name, sizeof d->name);
    SetDlgItemTextA(d->dialog, CDG_NAME, d->name);
}

// The colour from the boxes' values; types shown from a palette are not rebuilt.
void RebuildColour(CDGDialogData *d) {
    // Builds a new colour from values in the model of the shown type and writes it over the
    // current one. It runs from ReadBoxes after the changed box or slider has been read.
    // CDGSetNumboxes does the opposite conversion, so the scaling in the two must stay paired.
    const int t = d->type;
    ClrColor *c = d->colour;
    const int *v = d->values;
    if (t == 10 || (t >= 12 && t <= 18) || t == 21) return;
    if (t == 11) {
        // For an ink the boxes only show a process equivalent, so the tint is the one thing an
        // edit can change. A colour that is not a spot ink is left alone here.
        if (c->model == CLR_SPOT) ClrSetShort(c, 2, d->tint);
        return;
    }
    int model = ModelOfType(t);
    // Starting from zero leaves no components of the former colour behind. The palette type is
    // reset too, because an edited colour is no longer the entry of the palette it came from.
    ClrColor n = {};
    n.paletteType = PAL_TYPE_USER;
    const bool mixer = t == 19 || t == 20;
    switch (model) {
    case CLR_CMYK_PERCENT: case CLR_CMYK255:
        for (int i = 0; i < 4; ++i) n.comp[i] = static_cast<uint8_t>(v[i]);
        break;
    case CLR_RGB:
        n.comp[CLR_RED] = static_cast<uint8_t>(v[0]);
        n.comp[CLR_GREEN] = static_cast<uint8_t>(v[1]);
        n.comp[CLR_BLUE] = static_cast<uint8_t>(v[2]);
        break;
    case CLR_HSB: case CLR_HLS:
        ClrSetShort(&n, 0, v[0]);
        // Percentages become bytes with truncating division: 50 gives 50 * 255 / 100 = 127, and on
        // the way back 127 * 100 / 255 = 49. The editing flag keeps CDGSetNumboxes from putting
        // that 49 over the 50 the user has just typed.
        n.comp[2] = static_cast<uint8_t>(mixer ? v[1] : v[1] * 255 / 100);
        n.comp[3] = static_cast<uint8_t>(mixer ? v[2] : v[2] * 255 / 100);
        break;
    case CLR_LAB:
        n.comp[0] = static_cast<uint8_t>(mixer ? v[0] : v[0] * 255 / 100);
        // The range of 60 either way is stretched to 127: -60 becomes -127 and is stored as the
        // byte 129. CDGSetNumboxes reads it as signed again and gets -127 * 60 / 127 = -60.
        n.comp[1] = static_cast<uint8_t>(mixer ? v[1] : v[1] * 127 / 60);
        n.comp[2] = static_cast<uint8_t>(mixer ? v[2] : v[2] * 127 / 60);
        break;
    case CLR_GREY: n.comp[0] = static_cast<uint8_t>(v[3]); break;
    case CLR_YIQ: case CLR_CMY:
        for (int i = 0; i < 3; ++i) n.comp[i] = static_cast<uint8_t>(v[i]);
        break;
    // A model without a case becomes RGB with its components still zero, so the record never
    // receives a model number its components do not match.
    default: model = CLR_RGB; break;
    }
    // Set after the switch, since the default case may have replaced the model.
    n.model = static_cast<uint16_t>(model);
    *c = n;
    // The brush takes the complement of the slider: a mix amount of 30 sets a brush mix of 70.
    if (mixer) PaintAreaSetBrushMix(d->dialog, CDG_PAINT, 100 - d->mixAmount);
}

// The window procedure the swatches had before they were subclassed. One variable serves all three
// of them, and SwatchProc passes on to it what it does not handle.
WNDPROC g_swatchProc = nullptr;

// The swatches paint their colour as an image of their size through the context's
// display description.
LRESULT CALLBACK SwatchProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    ClrCtrlData *data = ClrCtrlGetData(hwnd);
    if (data == nullptr || data->selectionContext == nullptr) return CallWindowProcA(g_swatchProc, hwnd, message, w, l);
    // Painting covers the whole client area, so erasing the background first would only make the
    // swatch flicker.
    if (message == WM_ERASEBKGND) return 1;
    if (message != WM_PAINT) return CallWindowProcA(g_swatchProc, hwnd, message, w, l);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    const ClrColor &colour = data->swatchColour[CC_SWATCH_A];
    // Model 0 stands for no colour and is shown as plain button face. The size test keeps empty
    // bitmaps from being created for a swatch without area.
    if (colour.model == 0 || r.right <= 0 || r.bottom <= 0) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    } else {
        BmpImage *rgb = BmpCreate(BMP_RGB, r.right, r.bottom, 0, 0);
        BmpImage *cmyk = BmpCreate(BMP_CMYK, r.right, r.bottom, 0, 0);
        ClrUIContext *context = data->selectionContext;
        // The fill needs both bitmaps. If either could not be created the swatch stays undrawn for
        // this round, but EndPaint still runs, so Windows does not keep sending WM_PAINT for the
        // same area.
        if (rgb != nullptr && cmyk != nullptr)
            ClrCtrlFillSwatch(rgb, cmyk, ClrUIGetFields(context)->rasterContext, data->display, dc, &r, &colour);
        // The bitmaps are released one by one, because one may exist when the creation of the
        // other has failed.
        if (rgb != nullptr) BmpDestroy(rgb);
        if (cmyk != nullptr) BmpDestroy(cmyk);
    }
    EndPaint(hwnd, &ps);
    return 0;
}

// A control's rectangle in the dialog's client coordinates, which MoveWindow and SetWindowPos
// expect for a child. MapWindowPoints takes the RECT as two points.
RECT ItemRect(HWND dialog, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

// Swatch 35 and, unless the colour came from them, the view.
void UpdateControls(CDGDialogData *d, int source) {
    ClrColor nearest;
    // CDGCheckGamut fills nearest while the arguments are evaluated, so it is ready when
    // CDGPlaceSwatches starts. That function reads it only for a colour outside the gamut.
    CDGPlaceSwatches(d, CDGCheckGamut(d->context, d->colour, &nearest), &nearest);
    ClrCtrlSetSwatchColour(d->dialog, CDG_CURRENT, CC_SWATCH_A, d->colour);
    ClrCtrlSetSwatchColour(d->dialog, CDG_REFERENCE, CC_SWATCH_A, &d->reference);
    InvalidateRect(GetDlgItem(d->dialog, CDG_CURRENT), nullptr, FALSE);
    InvalidateRect(GetDlgItem(d->dialog, CDG_REFERENCE), nullptr, FALSE);
    // The control the colour came from is not told its own colour again. The two ones after the
    // colour are the same flags ApplyType passes when it sets up a view.
    if (source != CDG_VIEW) ClrCtrlSetColor(d->dialog, CDG_VIEW, d->colour, 1, 1);
    if (source != CDG_PAINT) {
        ClrColor shown = {};
        // The paint area works with display colours, so it gets a converted copy and d->colour
        // keeps its model.
        ClrConvertInContext(d->context, &shown, CLR_TARGET_DISPLAY_RGB, d->colour);
        PaintAreaSetColour(d->dialog, CDG_PAINT, &shown);
    }
}

// Arranges the boxes, labels and mixer controls for the current type. Everything that depends on
// the type is hidden first and the blocks below show what the type needs, so nothing from the
// previous type can remain visible. CDGSetNumboxes has to run afterwards, as the setup here puts 0
// into the boxes.
void SetupBoxes(CDGDialogData *d) {
    HWND dlg = d->dialog;
    for (int id : {30, 33, 73, 74, 75, 32, 65, 45, 46, 47, 48, 68, 69, 29, static_cast<int>(CDG_SLIDER)}) Show(dlg, id, false);
    NumboxShow(dlg, CDG_TINT, SW_HIDE);
    const TypeBoxes tb = BoxesOf(d->type);
    for (int id : kBoxes) {
        bool used = false;
        for (int i = 0; i < tb.count; ++i) used = used || tb.boxes[i].id == id;
        // A box the type does not use disappears together with its label, the control with the
        // next id.
        if (!used) {
            NumboxShow(dlg, id, SW_HIDE);
            Show(dlg, id + 1, false);
        }
    }
    for (int i = 0; i < tb.count; ++i) {
        const NumberBox &b = tb.boxes[i];
        SetDlgItemTextA(dlg, b.id + 1, LoadStr(b.label));
        NumboxSetup(dlg, b.id, b.low, b.high, 0, nullptr, UNIT_PLAIN_16, 0, 1, UNIT_PLAIN_16);
        // Type 3 shows one decimal and so needs room for five characters, as in -60.0. The other
        // types get whole numbers of three characters, such as 360.
        NumboxSetDecimals(dlg, b.id, d->type == 3 ? 1 : 0);
        NumboxLimitText(dlg, b.id, d->type == 3 ? 5 : 3);
        // For palette entries and the registration colour the boxes only display. RebuildColour
        // does not build a colour from them for these types, so an entry there would have no
        // effect.
        const bool enabled = !(IsPaletteType(d->type) || d->type == 21);
        NumboxEnable(dlg, b.id, enabled);
        NumboxShow(dlg, b.id, SW_SHOW);
        Show(dlg, b.id + 1, true);
    }
    // The tint box exists for inks alone. It starts at 100 and CDGSetNumboxes then puts in the
    // tint of the colour.
    if (d->type == 11) {
        NumboxSetup(dlg, CDG_TINT, 0, 100, 100, nullptr, UNIT_PLAIN_16, 0, 1, UNIT_PLAIN_16);
        NumboxShow(dlg, CDG_TINT, SW_SHOW);
        Show(dlg, 29, true);
        Show(dlg, 30, true);
    }
    if (d->type == 21) Show(dlg, 68, true), Show(dlg, 69, true);
    if (d->type == 20 || d->type == 19) {
        for (int id : {65, 45, 46, 47, 48}) Show(dlg, id, true);
    }
    if (d->type == 19) {
        for (int id : {static_cast<int>(CDG_SLIDER), 33, 32, static_cast<int>(CDG_PAINT), 74, 75}) Show(dlg, id, true);
        Show(dlg, 30, false);
    }
    // The paint mixer shows its area in the view's place.
    Show(dlg, CDG_VIEW, d->viewKind != CCV_SWATCH_MODEL);
}

// Rebuilds the lower part of the dialog for d->type: view kind, view contents, option buttons,
// boxes, numbers and name. The steps depend on each other, since the view kind steers the layout
// and the boxes must have their ranges before they get values. It reads the current colour but
// does not choose another one; ChangeType does that afterwards.
void ApplyType(CDGDialogData *d) {
    HWND dlg = d->dialog;
    int palette = 5;
    d->viewKind = ViewKindOfType(d->type, &palette);
    RECT strip, options;
    GetWindowRect(d->strip, &strip);
    GetWindowRect(GetDlgItem(dlg, CDG_OPTIONS), &options);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT *>(&strip), 2);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT *>(&options), 2);
    RECT frame;
    GetWindowRect(GetDlgItem(dlg, CDG_FRAME), &frame);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT *>(&frame), 2);
    // The ink palette has to be built before the view is given a layout that refers to it.
    if (d->type == 11) PalBuildInkPalette(d->context);
    PaletteLayout layout = {};
    // The layout is a local that lives only for the ClrCtrlSetView call, unlike stripLayout, which
    // stays in the record and is sent again later.
    layout.palette = d->context;
    layout.type = palette;
    layout.listMode = g_showNames;
    layout.selection = -1;
    layout.topIndex = -1;
    layout.noScrollBar = 0;
    layout.withStrip = 1;
    // The view first fills the whole frame, which undoes the smaller square a blend grid may have
    // left. For a blend grid CDGLayoutGrid then shrinks it again and places the corner pickers
    // around it.
    MoveWindow(d->view, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    if (d->viewKind == CCV_BLEND_GRID) {
        ClrCtrlSetView(dlg, CDG_VIEW, d->viewKind, nullptr);
        CDGLayoutGrid(d, static_cast<int>(SendMessageA(d->view, CCM_GETGRIDSIZE, 0, 0)));
    } else {
        ClrCtrlSetView(dlg, CDG_VIEW, d->viewKind, d->viewKind == CCV_PALETTE ? &layout : nullptr);
    }
    ClrCtrlSetColor(dlg, CDG_VIEW, d->colour, 1, 1);
    Show(dlg, CDG_OPTIONS, d->type != 21);
    Show(dlg, 71, IsPaletteType(d->type));
    Show(dlg, CDG_FIND, IsPaletteType(d->type));
    // Any EN_CHANGE this raises finds an empty text, and the search in CDGDialogProc does nothing
    // for that.
    if (IsPaletteType(d->type)) SetDlgItemTextA(dlg, CDG_FIND, "");
    SetupBoxes(d);
    CDGSetNumboxes(d);
    ShowName(d);
    InvalidateRect(dlg, nullptr, TRUE);
}

// Fills the combo box for the mode and selects the current type. If the type is not in the list,
// d->type becomes the first entry, so callers must read d->type again afterwards: with reduced
// lists, type 3 in the models mode turns into type 8.
void FillList(CDGDialogData *d) {
    TypeEntry list[10];
    const int n = ListOf(d->mode, d->reducedLists, list);
    HWND combo = GetDlgItem(d->dialog, CDG_TYPE_LIST);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    int selection = -1;
    for (int i = 0; i < n; ++i) {
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadStr(list[i].text)));
        if (list[i].type == d->type) selection = i;
    }
    if (selection < 0) {
        selection = 0;
        d->type = list[0].type;
    }
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
    CheckRadioButton(d->dialog, CDG_MODE_MODELS, CDG_MODE_MIXERS, d->mode);
    // The label strings follow the order of the mode buttons: mode 53 loads 14650, 54 loads 14651
    // and 55 loads 14652.
    SetDlgItemTextA(d->dialog, CDG_MODE_LABEL, LoadStr(14650 + (d->mode - CDG_MODE_MODELS)));
}

// Selects the colour in the strip when the user palette holds it.
void SelectInStrip(CDGDialogData *d, bool take) {
    // The index is stored even when nothing is found, so -1 means that the user palette does not
    // hold the colour. The strip keeps its former selection in that case.
    d->paletteIndex = PalFindColor(d->context, PAL_TYPE_USER, d->colour, nullptr);
    if (d->paletteIndex < 0) return;
    SendMessageA(d->strip, CCM_SETSEL, static_cast<WPARAM>(d->paletteIndex), 0);
    if (take) PostMessageA(d->dialog, CCN_COLORCHANGED, CDG_STRIP, 0);
}

// Selects the current colour's entry in a palette view. It does nothing for other views, and
// without a match the selection stays as it is.
void SelectInView(CDGDialogData *d) {
    if (d->viewKind != CCV_PALETTE) return;
    ClrColor search = *d->colour;
    // The search uses a copy at tint 100, so an ink used at tint 40 is looked up at full strength
    // while the colour itself keeps its 40.
    if (search.model == CLR_SPOT) ClrSetShort(&search, 2, 100);
    const int index = PalFindColor(d->context, d->colour->paletteType, &search, nullptr);
    if (index >= 0) SendMessageA(d->view, CCM_SETSEL, static_cast<WPARAM>(index), 0);
}

// Takes over one changed control, given by its id, and carries the change through: values, colour,
// swatches and view, then name. Only the box that changed is read; the other values are those the
// last CDGSetNumboxes left behind.
void ReadBoxes(CDGDialogData *d, int source) {
    d->editing = 0;
    for (int i = 0; i < 4; ++i) {
        if (source == kBoxes[i]) {
            d->values[i] = static_cast<int>(NumboxGetValue(d->dialog, source, UNIT_PLAIN_16));
            d->editing = 1;
        }
    }
    if (source == CDG_SLIDER) {
        d->mixAmount = GetScrollPos(GetDlgItem(d->dialog, CDG_SLIDER), SB_CTL);
        d->editing = 1;
    }
    // With an ink shown, the tint is read for other sources too, so RebuildColour does not write
    // an outdated one.
    if (source == CDG_TINT || (d->type == 11 && source != CDG_STRIP)) {
        d->tint = static_cast<int>(NumboxGetValue(d->dialog, CDG_TINT, UNIT_PLAIN_16));
        if (source == CDG_TINT) d->editing = 1;
    }
    if (source != CDG_STRIP) RebuildColour(d);
    UpdateControls(d, source);
    // With the flag set, CDGSetNumboxes brings values in line with the rebuilt colour but leaves
    // the boxes alone, so a number being typed is not replaced by its rounded form. It also clears
    // the flag.
    if (d->editing) {
        CDGSetNumboxes(d);
        ShowName(d);
    }
}

// Handles a colour chosen elsewhere than in the boxes. The control id says where it comes from,
// mostly as the wParam of CCN_COLORCHANGED. Each case updates d->colour or the reference, and the
// common tail then refreshes boxes, swatches and the controls other than the source.
void TakeColour(CDGDialogData *d, int control) {
    switch (control) {
    case CDG_REFERENCE: d->reference = *d->colour; break;
    case CDG_PRINTABLE: {
        ClrColor nearest;
        // A colour inside the gamut stays untouched. Otherwise it is replaced by the nearest
        // printable one, which for a spot ink is a process colour.
        if (!CDGCheckGamut(d->context, d->colour, &nearest)) *d->colour = nearest;
        break;
    }
    case CDG_STRIP: {
        PalEntry e = {};
        // Without a selection in the strip the function ends here, so colour, name and boxes keep
        // their state.
        if (!SendMessageA(d->strip, CCM_GETSELCOLOR, 0, reinterpret_cast<LPARAM>(&e))) return;
        *d->colour = e.color;
        d->paletteIndex = static_cast<int>(SendMessageA(d->strip, CCM_GETSEL, 0, 0));
        lstrcpynA(d->name, e.name, sizeof d->name);
        SetDlgItemTextA(d->dialog, CDG_NAME, d->name);
        break;
    }
    case CDG_VIEW: {
        if (d->viewKind == CCV_PALETTE) {
            PalEntry e = {};
            SendMessageA(d->view, CCM_GETSELCOLOR, 0, reinterpret_cast<LPARAM>(&e));
            const ClrColor *c = d->colour;
            // A re-picked ink keeps its tint.
            const bool sameInk = c->model == CLR_SPOT && e.color.model == CLR_SPOT && c->paletteType == PAL_TYPE_INKS &&
                                 e.color.paletteType == PAL_TYPE_INKS && ClrGetShort(c, 0) == ClrGetShort(&e.color, 0);
            if (!sameInk) *d->colour = e.color;
            lstrcpynA(d->name, e.name, sizeof d->name);
            SetDlgItemTextA(d->dialog, CDG_NAME, d->name);
        } else if (d->viewKind != 0) {
            // Views other than palettes write straight into the current colour. They have no entry
            // name to offer, so ShowName looks one up.
            SendMessageA(d->view, CCM_GETCOLOR, 0, reinterpret_cast<LPARAM>(d->colour));
            ShowName(d);
        }
        break;
    }
    default: break;
    }
    // The boxes must now show the new colour. A flag left over from an edit would make
    // CDGSetNumboxes skip writing them.
    d->editing = 0;
    CDGSetNumboxes(d);
    UpdateControls(d, control);
    if (d->type == 11 && d->colour->model == CLR_SPOT) {
        NumboxEnable(d->dialog, CDG_TINT, TRUE);
        EnableWindow(GetDlgItem(d->dialog, 29), TRUE);
    }
}

// The paint area picked a colour: it is shown in the mixers' grid model.
void TakePicked(CDGDialogData *d) {
    ClrColor picked = {};
    PaintAreaGetColour(d->dialog, CDG_PAINT, &picked);
    const int model = static_cast<int>(SendMessageA(d->view, CCM_GETGRIDMODEL, 0, 0));
    ClrConvertColor(d->context, d->colour, model, &picked);
    d->editing = 0;
    CDGSetNumboxes(d);
    // Naming the paint area as the source keeps the picked colour from being sent back to it,
    // while the view and swatches are updated.
    UpdateControls(d, CDG_PAINT);
    char name[PAL_DECORATED_SIZE] = "";
    if (PalFindColor(d->context, PAL_TYPE_USER, d->colour, name) < 0) name[0] = '\0';
    lstrcpynA(d->name, name, sizeof d->name);
    SetDlgItemTextA(d->dialog, CDG_NAME, d->name);
}

// The mixing slider moved: a line is 1, a page 10.
void MoveSlider(CDGDialogData *d, HWND slider, int code, int position) {
    // Works out the new position from the scroll code and clamps it to the control's range: a page
    // right from 95 gives 105 and ends at 100 when the range ends there. Codes not listed, such as
    // the end of scrolling, change nothing.
    int low = 0, high = 0;
    GetScrollRange(slider, SB_CTL, &low, &high);
    int value = GetScrollPos(slider, SB_CTL);
    switch (code) {
    case SB_LINELEFT: value -= 1; break;
    case SB_LINERIGHT: value += 1; break;
    case SB_PAGELEFT: value -= 10; break;
    case SB_PAGERIGHT: value += 10; break;
    case SB_THUMBTRACK: case SB_THUMBPOSITION: value = position; break;
    case SB_LEFT: value = low; break;
    case SB_RIGHT: value = high; break;
    default: return;
    }
    value = value < low ? low : value > high ? high : value;
    // The position must be set before ReadBoxes, which reads the mix amount back from the control.
    SetScrollPos(slider, SB_CTL, value, TRUE);
    ReadBoxes(d, CDG_SLIDER);
}

// Switches to another type and finds a starting colour for it. In a palette or blend-grid view the
// colour becomes that of the selected entry or cell, so changing the type can change the colour
// too.
void ChangeType(CDGDialogData *d, int type) {
    d->type = type;
    d->editing = 0;
    // Each mode remembers its last type, so clicking another mode button and coming back returns
    // to it.
    if (d->mode == CDG_MODE_MODELS) d->lastModelType = type;
    else if (d->mode == CDG_MODE_PALETTES) d->lastPaletteType = type;
    else d->lastMixerType = type;
    if (type == 19 || type == 20) {
        // The view must know the grid model before ApplyType lays it out, and before the search
        // for the matching cell below.
        SendMessageA(d->view, CCM_SETGRIDMODEL, static_cast<WPARAM>(g_gridModel), 0);
        // The mixing slider has a meaning only while painting, which is paintMode 2. In pick mode
        // it stays disabled.
        EnableWindow(GetDlgItem(d->dialog, CDG_SLIDER), d->paintMode == 2);
    }
    // This also sets d->viewKind for the new type, which the branches below test.
    ApplyType(d);
    if (d->viewKind == CCV_PALETTE) {
        SelectInView(d);
        TakeColour(d, CDG_VIEW);
    } else if (d->viewKind == CCV_BLEND_GRID) {
        // The cell found for the old colour is selected and then read back, so colour and
        // selection agree.
        const LRESULT cell = SendMessageA(d->view, CCM_FINDGRIDCOLOR, 0, reinterpret_cast<LPARAM>(d->colour));
        SendMessageA(d->view, CCM_SETGRIDSEL, static_cast<WPARAM>(cell), 0);
        TakeColour(d, CDG_VIEW);
    }
    SelectInStrip(d, false);
}

// A template may hold a plain placeholder for the paint area: the area takes its place,
// size and z-order.
void PlacePaintArea(HWND dlg) {
    HWND item = GetDlgItem(dlg, CDG_PAINT);
    // Nothing to do without the control, or when it is already a paint area. This makes a second
    // call harmless.
    if (item == nullptr || PaintAreaGetData(item) != nullptr) return;
    const RECT r = ItemRect(dlg, CDG_PAINT);
    const DWORD visible = static_cast<DWORD>(GetWindowLongA(item, GWL_STYLE)) & WS_VISIBLE;
    HWND area = CreateWindowExA(0, CLRUI_PAINTAREA, "", WS_CHILD | visible, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, dlg, reinterpret_cast<HMENU>(static_cast<INT_PTR>(CDG_PAINT)),
                                ClrUIClassModule(), nullptr);
    // On failure the placeholder stays where it is, and the dialog still has a control with this
    // id.
    if (area == nullptr) return;
    // The new window goes directly behind the placeholder in z-order, which for dialog controls is
    // also the tab order. Destroying the placeholder first would lose that position.
    SetWindowPos(area, item, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    DestroyWindow(item);
}

// Prepares the paint area in pick mode with the context's picture, if there is one, and the
// current colour. If the area cannot be initialised the dialog goes on without it.
void InitPaintArea(CDGDialogData *d) {
    HWND dlg = d->dialog;
    PlacePaintArea(dlg);
    if (!PaintAreaInit(dlg, CDG_PAINT, ClrUIClassModule(), d->context, 0)) return;
    d->paintMode = 1;
    PaintAreaSetMode(dlg, CDG_PAINT, PAINTAREA_PICK);
    for (int id : {74, 75}) InvalidateRect(GetDlgItem(dlg, id), nullptr, FALSE);
    EnableWindow(GetDlgItem(dlg, CDG_SLIDER), FALSE);
    BmpImage *picture = ClrUIGetFields(d->context)->dialogPaintImage;
    if (picture != nullptr) PaintAreaCopyImage(dlg, CDG_PAINT, picture);
    ClrColor shown = {};
    ClrConvertInContext(d->context, &shown, CLR_TARGET_DISPLAY_RGB, d->colour);
    PaintAreaSetColour(dlg, CDG_PAINT, &shown);
}

// Prepares the controls and the record once, at WM_INITDIALOG. Controls are attached before they
// receive colours, and type and mode are known before the list is filled. ApplyType comes after
// the list because FillList may still change the type. The swatches are refreshed near the end,
// when the paint area exists.
void InitialiseEdit(HWND dlg, CDGDialogData *d) {
    d->dialog = dlg;
    d->strip = GetDlgItem(dlg, CDG_STRIP);
    d->view = GetDlgItem(dlg, CDG_VIEW);
    lstrcpynA(d->paletteFile, d->context->userSlot.fileName, sizeof d->paletteFile);
    // The profile is opened only to see whether it is available and closed again at once. Without
    // it the lists are reduced, which leaves out the L*a*b* types.
    CmsHandle profile = CmsOpenProfile(LoadStr(IDS_CMS_FILE_11));
    d->reducedLists = profile == nullptr;
    if (profile != nullptr) CmsCloseProfile(profile);
    SetWindowTextA(dlg, d->title != nullptr ? d->title : LoadStr(14415));
    SendDlgItemMessageA(dlg, CDG_NAME, EM_LIMITTEXT, 31, 0);
    ClrCtrlAttach(d->context, dlg, 0, CDG_VIEW, ClrUIClassModule(), d->context->display);
    ClrCtrlAttach(d->context, dlg, 0, CDG_STRIP, ClrUIClassModule(), d->context->display);
    d->bitmaps = Ui3DInit(UtilGetResourceModule());
    d->paintMode = 1;
    // The nearest printable colour is offered only where a gamut check is made.
    for (int id : {39, 40, 67}) Show(dlg, id, false);
    for (int id : {CDG_CURRENT, CDG_REFERENCE, CDG_PRINTABLE}) {
        ClrCtrlAttach(d->context, dlg, 0, id, ClrUIClassModule(), d->context->display);
        ClrCtrlSetSwatch(dlg, id, CC_SWATCH_A);
        WNDPROC previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(GetDlgItem(dlg, id), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SwatchProc)));
        // If a swatch already had SwatchProc, storing it as the previous procedure would make
        // SwatchProc call itself without end.
        if (previous != SwatchProc) g_swatchProc = previous;
    }
    // With reduced lists this call can relabel the working colour as RGB, so it has to come before
    // anything is shown from that colour.
    d->type = CDGTypeOfColour(d->colour, d->reducedLists);
    d->mode = ModeOfType(d->type);
    // This is an index and not a number of cells: 6 stands for a grid of 9 by 9, as CDGLayoutGrid
    // adds 3.
    SendMessageA(d->view, CCM_SETGRIDSIZE, 6, 0);
    SendMessageA(d->view, CCM_SETGRIDMODEL, static_cast<WPARAM>(g_gridModel), 0);
    d->tint = 100;
    d->mixAmount = 50;
    // General ranges to begin with. SetupBoxes narrows them to the model of the type each time the
    // type changes.
    for (int id : {20, 22, 24, 26, 28}) {
        NumboxInitialize(dlg, id, 0x30, 0, 0, 0, nullptr);
        NumboxSetup(dlg, id, 0, id == CDG_TINT ? 100 : 255, id == CDG_TINT ? 100 : 0, nullptr, UNIT_PLAIN_16, 0, 1,
                    UNIT_PLAIN_16);
    }
    SetScrollRange(GetDlgItem(dlg, CDG_SLIDER), SB_CTL, 1, 100, FALSE);
    SetScrollPos(GetDlgItem(dlg, CDG_SLIDER), SB_CTL, 100, FALSE);
    for (int i = 0; i < 4; ++i) {
        ClrColor corner = {};
        // The view counts its corners from 1 while the picker controls start at CDG_CORNER_1 + 0,
        // hence the i + 1.
        SendMessageA(d->view, CCM_GETCORNER, static_cast<WPARAM>(i + 1), reinterpret_cast<LPARAM>(&corner));
        ClrPickerCreate(d->context, dlg, CDG_CORNER_1 + i, &corner, 0, 0);
    }
    FillList(d);
    // Read after FillList, which may have replaced the type. The defaults 8, 10 and 20 are the
    // first entries of the three lists.
    d->lastModelType = d->mode == CDG_MODE_MODELS ? d->type : 8;
    d->lastPaletteType = d->mode == CDG_MODE_PALETTES ? d->type : 10;
    d->lastMixerType = d->mode == CDG_MODE_MIXERS ? d->type : 20;
    if (d->mode == CDG_MODE_PALETTES) d->lastModelType = d->type;
    PaletteLayout &s = d->stripLayout;
    s = {};
    s.palette = d->context;
    s.type = PAL_TYPE_USER;
    s.selection = -1;
    s.topIndex = -1;
    // The layout lives in the record because the strip gets the same one again after a grid was
    // added or another palette file was opened.
    SendMessageA(d->strip, FSM_SETLAYOUT, CCV_PALETTE, reinterpret_cast<LPARAM>(&s));
    ApplyType(d);
    SelectInView(d);
    d->paletteIndex = PalFindColor(d->context, PAL_TYPE_USER, d->colour, nullptr);
    if (d->paletteIndex >= 0) {
        SendMessageA(d->strip, CCM_SETSEL, static_cast<WPARAM>(d->paletteIndex), 0);
        // Posted and not sent, so that the strip's entry is taken over after the initialisation
        // has run to its end.
        if (d->colour->paletteType == PAL_TYPE_USER) PostMessageA(dlg, CCN_COLORCHANGED, CDG_STRIP, 0);
    }
    InitPaintArea(d);
    UpdateControls(d, 0);
    WinCenterOnParent(dlg);
    if (GetParent(dlg) != nullptr)
        SendMessageA(GetParent(dlg), CDG_NOTICE, reinterpret_cast<WPARAM>(dlg), d->helpId);
}

int AskUser(HWND owner, const char *text, UINT style) { return UiMessageBox(owner, text, LoadStr(14336), style); }

// Ends the dialog with OK. It stays open when the question about a text palette is answered with
// No. A colour whose name was typed or changed is first added to the user palette.
void ConfirmEdit(CDGDialogData *d) {
    HWND dlg = d->dialog;
    if (!CDGKeepOrReloadTextPalette(d)) return;
    if (ClrValidate(d->colour) == 0 && d->type == 11 && d->colour->model == CLR_SPOT) {
        const LRESULT index = SendMessageA(d->view, CCM_GETSEL, 0, 0);
        ClrSetShort(d->colour, 0, static_cast<int>(index));
    }
    // The size of 32 includes the terminator, which matches the limit of 31 characters set on the
    // box.
    GetDlgItemTextA(dlg, CDG_NAME, d->name, 32);
    if (d->name[0] != '\0' && PalFindNamedColor(d->context, PAL_TYPE_USER, d->colour, d->name) < 0) {
        char own[PAL_DECORATED_SIZE] = "";
        PalFindColor(d->context, d->colour->paletteType, d->colour, own);
        // The colour is added only when the name differs from the one its own palette gives it.
        // Picking a palette entry and pressing OK therefore makes no copy of it in the user
        // palette.
        if (lstrcmpA(own, d->name) != 0) CDGOptionsMenuCommand(d, dlg, CDG_CMD_ADD);
    }
    EndDialog(dlg, 1);
}

// Returns the chosen command, or 0 when the menu was closed without a choice. Because of
// TPM_RETURNCMD the menu sends no WM_COMMAND itself; the callers do that.
int RunMenu(HMENU menu, HWND owner, int x, int y) {
    if (g_menuRunner != nullptr) return g_menuRunner(menu, owner, x, y);
    return TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, x, y, 0, owner, nullptr);
}

void ShowMenuUnder(CDGDialogData *d, HMENU menu, int button) {
    RECT r;
    GetWindowRect(GetDlgItem(d->dialog, button), &r);
    const int command = RunMenu(menu, d->dialog, r.left, r.bottom);
    // The command is sent and not posted, so it has been carried out when this returns and the
    // caller may destroy the menu.
    if (command != 0) SendMessageA(d->dialog, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

}  // namespace

/* ---- Types and boxes ------------------------------------------------------------------- */

int CDGTypeOfColour(ClrColor *colour, int reducedLists) {
    if (colour == nullptr) return 0;
    // The palette a colour came from decides before its model does: a percent CMYK colour of
    // origin 2 is type 12, while the same components from the user palette give type 0.
    const int origin = colour->paletteType;
    switch (colour->model) {
    case CLR_CMYK_PERCENT: case CLR_CMYK255: case CLR_CMY:
        if (origin == 1) return 13;
        if (origin == 2) return 12;
        if (origin == 8) return 17;
        if (origin == 11) return 16;
        return colour->model == CLR_CMYK_PERCENT ? 0 : colour->model == CLR_CMYK255 ? 5 : 8;
    case CLR_RGB: return origin == 7 ? 10 : 1;
    case CLR_HSB: return 2;
    case CLR_HLS: return 7;
    case CLR_YIQ: return 6;
    case CLR_BLACKWHITE: case CLR_GREY: return 4;
    case CLR_SPOT: return 11;
    case CLR_REGISTRATION: return 21;
    case CLR_LAB:
        if (!reducedLists) return origin == 9 ? 14 : origin == 10 ? 15 : 3;
        // This changes the caller's colour. The model and the palette type are replaced and the
        // component bytes stay as they are.
        colour->model = CLR_RGB;
        colour->paletteType = PAL_TYPE_USER;
        return 1;
    default: return 0;
    }
}

void CDGSetNumboxes(CDGDialogData *d) {
    // Computes values for the current colour in the model of the shown type and, unless an edit is
    // in progress, writes them to the boxes, the tint and the paint mixer's slider. The conversion
    // goes into a local copy, so showing a colour does not alter it.
    const int t = d->type;
    const bool mixer = t == 19 || t == 20;
    const int model = ModelOfType(t);
    ClrColor c = {};
    if (t == 11 || t == 21) {
        c = *d->colour;
    } else {
        ClrConvertColor(d->context, &c, model == CLR_CMYK_PERCENT && t >= 12 ? CLR_CMYK_PERCENT : model, d->colour);
    }
    int *v = d->values;
    if (t == 21) {
        // The registration colour prints on every plate, so all four boxes show 100.
        for (int i = 0; i < 4; ++i) v[i] = 100;
    } else if (t == 11) {
        d->tint = d->colour->model == CLR_SPOT ? ClrGetShort(d->colour, 2) : 100;
        ClrColor cmyk = {};
        // An ink has no components of its own to show, so the boxes hold its process equivalent.
        // The ink itself stays in d->colour and its tint goes to the separate box.
        ClrConvertColor(d->context, &cmyk, CLR_CMYK_PERCENT, d->colour);
        for (int i = 0; i < 4; ++i) v[i] = cmyk.comp[i];
    } else {
        switch (model) {
        case CLR_CMYK_PERCENT: case CLR_CMYK255:
            for (int i = 0; i < 4; ++i) v[i] = c.comp[i];
            break;
        case CLR_RGB: v[0] = c.comp[CLR_RED], v[1] = c.comp[CLR_GREEN], v[2] = c.comp[CLR_BLUE]; break;
        case CLR_HSB: case CLR_HLS:
            v[0] = ClrGetShort(&c, 0);
            v[1] = mixer ? c.comp[2] : c.comp[2] * 100 / 255;
            v[2] = mixer ? c.comp[3] : c.comp[3] * 100 / 255;
            break;
        case CLR_LAB:
            // Lightness goes from 0 to 255 down to 0 to 100: 128 * 100 / 255 gives 50. The mixers
            // show the stored value instead.
            v[0] = mixer ? c.comp[0] : c.comp[0] * 100 / 255;
            v[1] = mixer ? Signed8(c.comp[1]) : Signed8(c.comp[1]) * 60 / 127;
            v[2] = mixer ? Signed8(c.comp[2]) : Signed8(c.comp[2]) * 60 / 127;
            break;
        case CLR_GREY: case CLR_BLACKWHITE: v[3] = c.comp[0]; break;
        case CLR_YIQ: case CLR_CMY:
            for (int i = 0; i < 3; ++i) v[i] = c.comp[i];
            break;
        default:
            // An unknown grid model is a fault of this code, never the user's business.
            assert(!"unknown grid model");
            break;
        }
    }
    // While the user edits, only values is updated. Writing the boxes would replace what is being
    // typed by a number that has gone through two truncating conversions.
    if (!d->editing) {
        for (int i = 0; i < 4; ++i) NumboxSetValue(d->dialog, kBoxes[i], v[i], UNIT_PLAIN_16);
        NumboxSetValue(d->dialog, CDG_TINT, d->tint, UNIT_PLAIN_16);
        if (t == 19) {
            HWND slider = GetDlgItem(d->dialog, CDG_SLIDER);
            SetScrollRange(slider, SB_CTL, 0, 100, FALSE);
            SetScrollPos(slider, SB_CTL, d->mixAmount, TRUE);
        }
    }
    // The flag holds for one call, so the next refresh from another source writes the boxes again.
    d->editing = 0;
}

/* ---- Menus and mixers ------------------------------------------------------------------ */

CDGMenuRunner CDGSetMenuRunner(CDGMenuRunner runner) {
    // Returning the former runner lets a caller install its own for a while and then put the old
    // one back.
    CDGMenuRunner previous = g_menuRunner;
    g_menuRunner = runner;
    return previous;
}

// Builds the menu anew each time, since its items depend on the view kind. The record owns the
// result: the previous menu is destroyed here and the last one in WM_DESTROY, and submenus added
// with MF_POPUP go with their parent.
HMENU CDGBuildOptionsMenu(CDGDialogData *d, int asContextMenu) {
    if (d->optionsMenu != nullptr) DestroyMenu(d->optionsMenu);
    HMENU m = CreatePopupMenu();
    d->optionsMenu = m;
    AppendMenuA(m, MF_STRING, CDG_CMD_ADD, LoadStr(14632));
    if (d->viewKind == CCV_BLEND_GRID) AppendMenuA(m, MF_STRING, CDG_CMD_ADD_GRID, LoadStr(14653));
    AppendMenuA(m, MF_STRING, CDG_CMD_SWAP, LoadStr(14633));
    AppendMenuA(m, MF_STRING, CDG_CMD_CMS, LoadStr(14609));
    if (d->viewKind == CCV_SWATCH_MODEL) {
        AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
        HMENU sizes = CreatePopupMenu();
        HMENU levels = CreatePopupMenu();
        for (int i = 0; i < 3; ++i) {
            AppendMenuA(sizes, MF_STRING, static_cast<UINT_PTR>(CDG_CMD_BRUSH_SIZE + i), LoadStr(14635 + i));
            AppendMenuA(levels, MF_STRING, static_cast<UINT_PTR>(CDG_CMD_BRUSH_LEVEL + i), LoadStr(14398 + i));
        }
        AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sizes), LoadStr(14634));
        AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(levels), LoadStr(14397));
    }
    if (d->viewKind == CCV_BLEND_GRID) {
        AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
        HMENU sizes = CreatePopupMenu();
        for (int i = 0; i <= 10; ++i) {
            char text[16];
            // Indexes 0 to 9 mean 3x3 to 12x12, and index 10 means 25x25. CDGLayoutGrid uses the
            // same rule, so the two must change together.
            const int n = i == 10 ? 25 : i + 3;
            std::snprintf(text, sizeof text, "%dx%d", n, n);
            AppendMenuA(sizes, MF_STRING, static_cast<UINT_PTR>(CDG_CMD_GRID_SIZE + i), text);
        }
        AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sizes), LoadStr(14647));
    }
    if (d->viewKind == CCV_BLEND_GRID || d->viewKind == CCV_SWATCH_MODEL) {
        HMENU models = CreatePopupMenu();
        // The order CMYK, RGB, HSB follows the command ids and the models table in
        // CDGOptionsMenuCommand.
        for (int i = 0; i < 3; ++i)
            AppendMenuA(models, MF_STRING, static_cast<UINT_PTR>(CDG_CMD_GRID_CMYK + i), LoadStr(14639 + i));
        AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(models), LoadStr(14638));
    }
    if (d->viewKind == CCV_SWATCH_MODEL) {
        AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
        for (int i = 0; i < 3; ++i)
            AppendMenuA(m, MF_STRING, static_cast<UINT_PTR>(CDG_CMD_LOAD_PAINT + i), LoadStr(14642 + i));
    }
    if (d->viewKind == CCV_PALETTE) {
        AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(m, MF_STRING, CDG_CMD_NAMES, LoadStr(14645));
        AppendMenuA(m, MF_STRING, CDG_CMD_SCREEN, LoadStr(14646));
    }
    if (asContextMenu) {
        AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(m, MF_STRING, CDG_CMD_HELP, LoadStr(14655));
    }
    // The check marks come last because CheckMenuItem only works on items that are already in the
    // menu.
    CDGCheckOptionsMenu(d);
    return m;
}

// Sets the marks from the present state of the view, context and paint area. CheckMenuItem leaves
// the menu unchanged for an id it does not contain, so items missing for the current view need no
// test.
void CDGCheckOptionsMenu(CDGDialogData *d) {
    HMENU m = d->optionsMenu;
    if (m == nullptr) return;
    CheckMenuItem(m, CDG_CMD_CMS, d->context->displayProof ? MF_CHECKED : MF_UNCHECKED);
    const int model = static_cast<int>(SendMessageA(d->view, CCM_GETGRIDMODEL, 0, 0));
    CheckMenuItem(m, CDG_CMD_GRID_CMYK, model == 2 ? MF_CHECKED : MF_UNCHECKED);
    CheckMenuItem(m, CDG_CMD_GRID_RGB, model == 5 ? MF_CHECKED : MF_UNCHECKED);
    CheckMenuItem(m, CDG_CMD_GRID_HSB, model == 6 ? MF_CHECKED : MF_UNCHECKED);
    const int size = static_cast<int>(SendMessageA(d->view, CCM_GETGRIDSIZE, 0, 0));
    for (int i = 0; i <= 10; ++i)
        CheckMenuItem(m, static_cast<UINT>(CDG_CMD_GRID_SIZE + i), i == size ? MF_CHECKED : MF_UNCHECKED);
    CheckMenuItem(m, CDG_CMD_NAMES, g_showNames ? MF_CHECKED : MF_UNCHECKED);
    const int brushSize = static_cast<int>(SendDlgItemMessageA(d->dialog, CDG_PAINT, PAM_GETBRUSHSIZE, 0, 0));
    const int brushLevel = static_cast<int>(SendDlgItemMessageA(d->dialog, CDG_PAINT, PAM_GETBRUSHLEVEL, 0, 0));
    for (int i = 0; i < 3; ++i) {
        // A size or level that is not in the tables leaves all three items of its group unmarked.
        CheckMenuItem(m, static_cast<UINT>(CDG_CMD_BRUSH_SIZE + i), brushSize == kBrushSizes[i] ? MF_CHECKED : MF_UNCHECKED);
        CheckMenuItem(m, static_cast<UINT>(CDG_CMD_BRUSH_LEVEL + i),
                      brushLevel == kBrushLevels[i] ? MF_CHECKED : MF_UNCHECKED);
    }
}

void CDGEnableMenuItems(CDGDialogData *d, HMENU menu, int isOptionsMenu) {
    // Adding and deleting exclude each other: once the user palette holds this colour under this
    // name, it can be deleted but not added again. The menu buttons read the name box into d->name
    // before they call this.
    const bool named = PalFindNamedColor(d->context, PAL_TYPE_USER, d->colour, d->name) >= 0;
    if (isOptionsMenu) {
        EnableMenuItem(menu, CDG_CMD_ADD, named ? MF_GRAYED : MF_ENABLED);
        EnableMenuItem(menu, CDG_CMD_SCREEN, d->type == 11 && d->hasScreen ? MF_ENABLED : MF_GRAYED);
    } else {
        EnableMenuItem(menu, CDG_CMD_DELETE, named ? MF_ENABLED : MF_GRAYED);
    }
}

// Carries out a command of the options button or its menu. Returns 0 for an id it does not know,
// which WM_COMMAND reports as unhandled. Commands that leave the switch by break also send
// CDG_NOTICE to the parent.
int CDGOptionsMenuCommand(CDGDialogData *d, HWND dlg, int command) {
    switch (command) {
    case CDG_OPTIONS: {
        HMENU m = CDGBuildOptionsMenu(d, 0);
        GetDlgItemTextA(dlg, CDG_NAME, d->name, 32);
        CDGEnableMenuItems(d, m, 1);
        ShowMenuUnder(d, m, CDG_OPTIONS);
        break;
    }
    case CDG_CMD_ADD: {
        // The user palette never grows past its capacity: beyond it the addition is refused.
        const int count = PalGetCount(d->context, PAL_TYPE_USER);
        if (count >= PAL_USER_MAX) {
            AskUser(dlg, LoadStr(14491), MB_OK | MB_ICONEXCLAMATION);
            break;
        }
        GetDlgItemTextA(dlg, CDG_NAME, d->name, 32);
        SendMessageA(d->strip, CCM_ADDCOLOR, 0, 0);
        SelectInStrip(d, false);
        break;
    }
    case CDG_CMD_ADD_GRID: {
        const int rows = static_cast<int>(SendMessageA(d->view, CCM_GRIDROWS, 0, 0));
        const int columns = static_cast<int>(SendMessageA(d->view, CCM_GRIDCOLUMNS, 0, 0));
        const int n = rows * columns + PalGetCount(d->context, PAL_TYPE_USER);
        if (n < PAL_USER_MAX) {
            // The grid goes in as a whole or not at all. The strip then receives its layout again,
            // because the view and not the strip has changed the palette.
            SendMessageA(d->view, CCM_ADDGRIDTOPALETTE, 0, 0);
            SendMessageA(d->strip, FSM_SETLAYOUT, CCV_PALETTE, reinterpret_cast<LPARAM>(&d->stripLayout));
            InvalidateRect(d->strip, nullptr, FALSE);
        } else {
            char text[300];
            std::snprintf(text, sizeof text, LoadStr(14492), n - PAL_USER_MAX);
            AskUser(dlg, text, MB_OK | MB_ICONEXCLAMATION);
        }
        break;
    }
    case CDG_CMD_SWAP: {
        const ClrColor former = *d->colour;
        ClrCtrlSetColor(dlg, CDG_VIEW, &d->reference, 1, 0);
        *d->colour = d->reference;
        d->reference = former;
        CDGSetNumboxes(d);
        ShowName(d);
        // The view already got the new colour above, so it is named as the source and not set a
        // second time.
        UpdateControls(d, CDG_VIEW);
        break;
    }
    // The flag also selects the render mode in CDGCheckGamut, so it affects later gamut checks as
    // well as the display.
    case CDG_CMD_CMS: d->context->displayProof = !d->context->displayProof; break;
    case CDG_CMD_NAMES: g_showNames = !g_showNames; ApplyType(d); break;
    case CDG_CMD_HELP: {
        char helpFile[MAX_PATH] = "";
        HelpGetFilePath(helpFile, sizeof helpFile);
        // The point was packed into two 16-bit halves. The casts to short bring back negative
        // coordinates, which occur on a monitor left of or above the primary one.
        const POINT p = {static_cast<short>(LOWORD(d->helpPoint)), static_cast<short>(HIWORD(d->helpPoint))};
        CDGContextHelp(dlg, d, helpFile, d->helpWindow, p, 1);
        break;
    }
    case CDG_CMD_SCREEN:
        if (d->screen != nullptr) CDGEditScreen(dlg, d->screen, 1);
        break;
    case CDG_CMD_GRID_CMYK: case CDG_CMD_GRID_RGB: case CDG_CMD_GRID_HSB: {
        static const int models[3] = {2, 5, 6};
        g_gridModel = models[command - CDG_CMD_GRID_CMYK];
        SendMessageA(d->view, CCM_SETGRIDMODEL, static_cast<WPARAM>(g_gridModel), 0);
        // Ranges, labels and numbers of the boxes depend on the grid model, so the whole type is
        // applied again.
        ApplyType(d);
        break;
    }
    default:
        if (command >= CDG_CMD_GRID_SIZE && command <= CDG_CMD_GRID_SIZE_LAST) return CDGMixerCommand(d, dlg, command);
        if (CDGPaintAreaCommand(d, dlg, command)) break;
        if (command >= CDG_CMD_BRUSH_SIZE && command <= CDG_CMD_BRUSH_SIZE_LAST) {
            PaintAreaSetBrushSize(dlg, CDG_PAINT, kBrushSizes[command - CDG_CMD_BRUSH_SIZE]);
            break;
        }
        if (command >= CDG_CMD_BRUSH_LEVEL && command <= CDG_CMD_BRUSH_LEVEL_LAST) {
            PaintAreaSetBrushLevel(dlg, CDG_PAINT, kBrushLevels[command - CDG_CMD_BRUSH_LEVEL]);
            break;
        }
        return 0;
    }
    if (GetParent(dlg) != nullptr) SendMessageA(GetParent(dlg), CDG_NOTICE, reinterpret_cast<WPARAM>(dlg), d->helpId);
    return 1;
}

// Carries out the palette button and its menu. The name is read from the box first, as storing,
// deleting and enabling the items all use it. Handled menu commands end by redrawing the strip and
// notifying the parent.
int CDGPaletteMenuCommand(CDGDialogData *d, HWND dlg, int command) {
    GetDlgItemTextA(dlg, CDG_NAME, d->name, 32);
    switch (command) {
    case CDG_PALETTE: {
        HMENU loaded = LoadMenuA(UtilGetResourceModule(), MAKEINTRESOURCEA(14338));
        if (loaded == nullptr) return 1;
        HMENU m = GetSubMenu(loaded, 0);
        CDGEnableMenuItems(d, m, 0);
        ShowMenuUnder(d, m, CDG_PALETTE);
        // The submenu belongs to the loaded menu and goes with it. Its command has already been
        // carried out inside ShowMenuUnder.
        DestroyMenu(loaded);
        return 1;
    }
    case CDG_CMD_STORE:
        // An equal colour in the user palette is overwritten in place, which renames it. Otherwise
        // the index equals the present count, the position just behind the last entry.
        PalSetColor(d->context, PalFindColor(d->context, PAL_TYPE_USER, d->colour, nullptr) >= 0
                                    ? PalFindColor(d->context, PAL_TYPE_USER, d->colour, nullptr)
                                    : PalGetCount(d->context, PAL_TYPE_USER),
                    d->colour, d->name);
        break;
    case CDG_CMD_DELETE: {
        const int index = PalFindNamedColor(d->context, PAL_TYPE_USER, d->colour, d->name);
        if (index < 0) break;
        char text[300];
        std::snprintf(text, sizeof text, LoadStr(14429), d->name);
        // No is the default button, so pressing Enter does not delete the colour.
        if (AskUser(dlg, text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) break;
        SendMessageA(d->strip, CCM_SETSEL, static_cast<WPARAM>(index), 0);
        SendMessageA(d->strip, CCM_DELETECOLOR, 0, 0);
        if (PalGetCount(d->context, PAL_TYPE_USER) == 0) {
            if (d->context->window != nullptr) SendMessageA(d->context->window, 0x4804, 0, 0);
        } else {
            // After the deletion the strip's new selection becomes the current colour. With an
            // empty palette there is nothing to take, so the branch above only informs the
            // context's window.
            TakeColour(d, CDG_STRIP);
        }
        break;
    }
    case CDG_CMD_NEW: case CDG_CMD_OPEN: {
        int format = 0;
        if (!PalFileOpenOrNew(d->context, dlg, &format, 0, command == CDG_CMD_NEW)) break;
        SendMessageA(d->strip, FSM_SETLAYOUT, CCV_PALETTE, reinterpret_cast<LPARAM>(&d->stripLayout));
        SendMessageA(d->strip, CCM_SETSEL, 0, 0);
        ApplyType(d);
        if (command == CDG_CMD_NEW) PalFileSave(d->context, dlg, 0);
        break;
    }
    case CDG_CMD_SAVE_AS: PalFileSave(d->context, dlg, 1); break;
    case CDG_CMD_SAVE: {
        const char *file = d->context->userSlot.fileName;
        const char *slash = std::strrchr(file, '\\');
        // When the file name without its path is that of the standard user palette, the last
        // argument is 1, as for Save As. Any other file is saved with 0.
        PalFileSave(d->context, dlg, lstrcmpiA(slash != nullptr ? slash + 1 : file, LoadStr(IDS_PAL_USER_FILE)) == 0);
        break;
    }
    default: return 0;
    }
    SendMessageA(d->strip, CCM_REDRAWPALETTE, 0, 0);
    if (GetParent(dlg) != nullptr) SendMessageA(GetParent(dlg), CDG_NOTICE, reinterpret_cast<WPARAM>(dlg), d->helpId);
    return 1;
}

// Places the blend grid as a square in the frame with the four corner pickers around it. The size
// index is turned into cells per side, and the side is rounded down to a multiple of that number
// so that all cells are equally large.
void CDGLayoutGrid(CDGDialogData *d, int sizeIndex) {
    HWND dlg = d->dialog;
    const int n = sizeIndex >= 10 ? 25 : sizeIndex + 3;
    RECT frame, button, picker;
    GetWindowRect(GetDlgItem(dlg, CDG_FRAME), &frame);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT *>(&frame), 2);
    GetWindowRect(GetDlgItem(dlg, CDG_GRID_LIVE), &button);
    GetWindowRect(GetDlgItem(dlg, CDG_CORNER_1), &picker);
    const int pickerW = picker.right - picker.left, pickerH = picker.bottom - picker.top;
    const int frameW = frame.right - frame.left, frameH = frame.bottom - frame.top;
    int a = frameH - (button.bottom - button.top);
    if (frameW < a) a = frameW;
    // With a = 200, pickers 20 high and 9 cells: 160 / 9 = 17 per cell, 17 * 9 = 153, and half of
    // that is 76. The square below then measures 2 * 76 + 1 = 153 pixels.
    const int b = ((a - 2 * pickerH) / n * n) / 2;
    const int cx = frame.left + frameW / 2, cy = frame.top + a / 2;
    RECT square = {cx - b, cy - b - 6, cx + b + 1, cy + b + 1 - 6};
    MoveWindow(d->view, square.left, square.top, square.right - square.left, square.bottom - square.top, TRUE);
    // The order is top left, top right, bottom left, bottom right. It has to match the corner
    // numbers 1 to 4 of CCM_SETCORNER. Each picker keeps one pixel of distance from the square.
    const POINT corners[4] = {{square.left - 1 - pickerW, square.top - 1 - pickerH},
                              {square.right + 1, square.top - 1 - pickerH},
                              {square.left - 1 - pickerW, square.bottom + 1},
                              {square.right + 1, square.bottom + 1}};
    for (int i = 0; i < 4; ++i)
        SetWindowPos(GetDlgItem(dlg, CDG_CORNER_1 + i), nullptr, corners[i].x, corners[i].y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client = {0, 0, square.right - square.left, square.bottom - square.top};
    // The control keeps its own rectangle for drawing, so moving the window alone is not enough.
    ClrCtrlSetRect(d->view, &client);
}

int CDGMixerCommand(CDGDialogData *d, HWND dlg, int command) {
    if (command >= CDG_CMD_GRID_SIZE && command <= CDG_CMD_GRID_SIZE_LAST) {
        const int index = command - CDG_CMD_GRID_SIZE;
        CDGLayoutGrid(d, index);
        SendMessageA(d->view, CCM_SETGRIDSIZE, static_cast<WPARAM>(index), 0);
        InvalidateRect(d->view, nullptr, TRUE);
        return 1;
    }
    if (command == CDG_GRID_LIVE) {
        SendMessageA(d->view, CCM_TOGGLELIVE, 0, 0);
        SetFocus(d->view);
        // The check mark is read back from the view after toggling, so button and view cannot
        // drift apart.
        CheckDlgButton(dlg, CDG_GRID_LIVE, SendMessageA(d->view, CCM_GETLIVE, 0, 0) ? BST_CHECKED : BST_UNCHECKED);
        return 1;
    }
    return 0;
}

// Returns 1 once the command is one of its three, even if the user gives up in a file dialog. With
// 0 the caller goes on to the brush commands.
int CDGPaintAreaCommand(CDGDialogData *d, HWND dlg, int command) {
    switch (command) {
    case CDG_CMD_LOAD_PAINT:
        ClrLoadPaintImage(d->context, dlg, 1);
        PaintAreaInvalidate(dlg, CDG_PAINT);
        return 1;
    case CDG_CMD_SAVE_PAINT: ClrSavePaintImage(d->context, dlg, 1); return 1;
    case CDG_CMD_CLEAR_PAINT: {
        ClrColor white = {};
        ClrInitRgbWhite(&white);
        SendDlgItemMessageA(dlg, CDG_PAINT, PAM_FILL, 0, reinterpret_cast<LPARAM>(&white));
        return 1;
    }
    default: return 0;
    }
}

// Gives the current colour to the corner picker under the drop point, which is in screen
// coordinates like the window rectangles it is compared with. View and picker are both set, as
// each keeps its own corner colour. A drop elsewhere changes nothing.
void CDGGridDrop(CDGDialogData *d, int x, int y) {
    const POINT p = {x, y};
    for (int i = 0; i < 4; ++i) {
        RECT r;
        GetWindowRect(GetDlgItem(d->dialog, CDG_CORNER_1 + i), &r);
        if (!PtInRect(&r, p)) continue;
        SendMessageA(d->view, CCM_SETCORNER, static_cast<WPARAM>(i + 1), reinterpret_cast<LPARAM>(d->colour));
        ClrPickerSetColor(d->dialog, CDG_CORNER_1 + i, d->colour);
        return;
    }
}

/* ---- Context help ---------------------------------------------------------------------- */

const uint32_t *CDGLoadHelpMap(HINSTANCE instance, int id) {
    HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(HELP_ID_MAP_TYPE));
    if (found == nullptr) return nullptr;
    HGLOBAL loaded = LoadResource(instance, found);
    return loaded != nullptr ? static_cast<const uint32_t *>(LockResource(loaded)) : nullptr;
}

uint32_t CDGHelpContextFor(CDGDialogData *d, int controlId, POINT screenPoint) {
    if (controlId == CDG_VIEW) {
        static const uint32_t byType[22] = {939525141, 939525143, 939525144, 939525146, 939525148, 939525142,
                                            939525147, 939525145, 939525160, 939525107, 939525151, 939525156,
                                            939525157, 939525158, 939525152, 939525153, 939525154, 939525155,
                                            939525107, 939525124, 939525150, 939525149};
        return d->type >= 0 && d->type <= 21 ? byType[d->type] : 939525107;
    }
    if (controlId == 82) {
        for (const auto &entry : {std::make_pair(CDG_REFERENCE, 939525116u), std::make_pair(CDG_PRINTABLE, 939525119u)}) {
            HWND swatch = GetDlgItem(d->dialog, entry.first);
            RECT r;
            // A hidden swatch is passed over. Inside the gamut the current swatch covers the place
            // of the printable one, so a point there falls through to the context of the current
            // swatch.
            if (swatch == nullptr || !IsWindowVisible(swatch)) continue;
            GetWindowRect(swatch, &r);
            if (PtInRect(&r, screenPoint)) return entry.second;
        }
        return 939525117;
    }
    const uint32_t *map = CDGLoadHelpMap(UtilGetResourceModule(), IDH_CLR_COLOUR);
    // The map is a run of pairs, id first and help context second, and an id of 0 ends it. A
    // missing map gives 0 as well.
    for (; map != nullptr && map[0] != 0; map += 2)
        if (static_cast<int>(map[0]) == controlId) return map[1];
    return 0;
}

int CDGContextHelp(HWND dialog, CDGDialogData *d, const char *helpFile, HWND window, POINT screenPoint, int) {
    const int id = window != nullptr ? GetDlgCtrlID(window) : 0;
    if (id == IDH_CLR_COLOUR) return HelpShowContext(helpFile, dialog, IDH_CLR_COLOUR);
    const uint32_t context = CDGHelpContextFor(d, id, screenPoint);
    if (context == 0) return 0;
    return HelpShowContext(helpFile, window, context);
}

int CDGContextMenu(HWND dialog, CDGDialogData *d, HWND window, LPARAM point) {
    const int id = GetDlgCtrlID(window);
    POINT p = {static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
    // A position of -1 means the menu was asked for with the keyboard, so it opens at the window's
    // top right corner.
    if (point == -1) {
        RECT r;
        GetWindowRect(window, &r);
        p = {r.right, r.top};
    }
    // Window and point are kept for the Help item: its command arrives later as a plain WM_COMMAND
    // that carries neither.
    d->helpWindow = window;
    d->helpPoint = static_cast<int32_t>(MAKELONG(p.x, p.y));
    char helpFile[MAX_PATH] = "";
    HelpGetFilePath(helpFile, sizeof helpFile);
    if (id == CDG_VIEW || id == CDG_PAINT) {
        HMENU m = CDGBuildOptionsMenu(d, 1);
        CDGEnableMenuItems(d, m, 1);
        const int command = RunMenu(m, dialog, p.x, p.y);
        if (command != 0) SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(command), 0);
        return 1;
    }
    if (id == CDG_STRIP) {
        HMENU loaded = LoadMenuA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDM_CLR_STRIP));
        if (loaded == nullptr) return 1;
        HMENU m = GetSubMenu(loaded, 0);
        CDGEnableMenuItems(d, m, 0);
        const int command = RunMenu(m, dialog, p.x, p.y);
        // The chosen id has been copied, so the menu can go before the command runs. The options
        // menu above is not destroyed here, because the record owns it.
        DestroyMenu(loaded);
        if (command != 0) SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(command), 0);
        return 1;
    }
    if (id == 82) return CDGContextHelp(dialog, d, helpFile, window, p, 0);
    return HelpWmContextMenu(UtilGetResourceModule(), helpFile, window, point, IDH_CLR_COLOUR);
}

/* ---- The dialog ------------------------------------------------------------------------ */

namespace {

// With the 3-D look the paint area or the view shows, and a frame one pixel outside it is
// drawn around the one shown where the update reaches it; views with frames of their own
// (the palette, the blend grid, the registration swatches) go without. The dialog's own
// painting follows; the swatches are drawn again after it.
void PlaceViewFrame(CDGDialogData *d) {
    HWND dlg = d->dialog;
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    if (update == nullptr) return;
    // The update region has to be read before the dialog's default painting, whose BeginPaint
    // empties it. The comparison rules out both an empty region and an error.
    if (GetUpdateRgn(dlg, update, FALSE) > NULLREGION && CfgGet3DLook()) {
        const bool paint = d->viewKind == CCV_SWATCH_MODEL;
        Show(dlg, CDG_PAINT, paint);
        Show(dlg, CDG_VIEW, !paint);
        HWND frame = GetDlgItem(dlg, CDG_FRAME);
        const int kind = d->viewKind;
        if (kind == CCV_PALETTE || kind == CCV_BLEND_GRID || kind == CCV_SWATCH_REGISTRATION) {
            ShowWindow(frame, SW_HIDE);
        } else {
            RECT r = ItemRect(dlg, paint ? CDG_PAINT : CDG_VIEW);
            InflateRect(&r, 1, 1);
            // The frame is moved only when the area to be painted touches it, so unrelated
            // repaints do not set off another round of moving and painting.
            if (RectInRegion(update, &r))
                SetWindowPos(frame, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
        for (int id : {37, 35}) InvalidateRect(GetDlgItem(dlg, id), nullptr, FALSE);
    }
    DeleteObject(update);
}

}  // namespace

INT_PTR CALLBACK CDGDialogProc(HWND dlg, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_INITDIALOG) {
        // The dialog works on its own copy of the record. The colour and screen pointers in it
        // still lead to the working copies in CDGRunDialog, so those edits reach the caller,
        // whereas the name must go through g_lastName.
        auto *copy = new (std::nothrow) CDGDialogData(*reinterpret_cast<CDGDialogData *>(l));
        if (copy == nullptr) {
            ErrorBox(1000, "clrdlgs", __LINE__, nullptr, 1);
            EndDialog(dlg, 0);
            return TRUE;
        }
        // Stored before the initialisation, since controls already send messages to the dialog
        // during it and their handlers need the record.
        SetWindowLongPtrA(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(copy));
        InitialiseEdit(dlg, copy);
        return TRUE;
    }
    CDGDialogData *d = DataOf(dlg);
    if (d == nullptr) return FALSE;
    switch (message) {
    case CCN_COLORCHANGED: TakeColour(d, static_cast<int>(w)); return TRUE;
    case PAN_PICKED: TakePicked(d); return TRUE;
    case WM_HSCROLL:
        if (reinterpret_cast<HWND>(l) == GetDlgItem(dlg, CDG_SLIDER))
            MoveSlider(d, reinterpret_cast<HWND>(l), LOWORD(w), static_cast<short>(HIWORD(w)));
        return TRUE;
    case CCM_DROPCOLOR: case PAN_DROP:
        if (d->viewKind == CCV_BLEND_GRID) CDGGridDrop(d, static_cast<int>(w), static_cast<int>(l));
        // The strip gets every drop as well and can decide for itself whether the point lies on
        // it.
        SendMessageA(d->strip, CCM_DROPCOLOR, w, l);
        return TRUE;
    case CCM_GETCOLOR:
        if (l != 0) *reinterpret_cast<ClrColor *>(l) = *d->colour;
        return TRUE;
    case CCM_GETSELCOLOR:
        if (l != 0) {
            auto *e = reinterpret_cast<PalEntry *>(l);
            e->color = *d->colour;
            GetDlgItemTextA(dlg, CDG_NAME, e->name, PAL_NAME_SIZE);
        }
        return TRUE;
    case CDG_NOTICE:
        if (GetParent(dlg) != nullptr) SendMessageA(GetParent(dlg), CDG_NOTICE, w, l);
        return TRUE;
    case WM_VSCROLL: return TRUE;
    case WM_PAINT:
        PlaceViewFrame(d);
        // FALSE lets the dialog manager do the normal painting after the frame has been placed.
        return FALSE;
    case WM_DRAWITEM: {
        const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(l);
        if (item->CtlID == 66 || item->CtlID == 67) CDGDrawGamutButton(d, item);
        else if (item->CtlID == 74 || item->CtlID == 75) CDGDrawModeButton(d, item);
        else return FALSE;
        return TRUE;
    }
    case WM_HELP: {
        const auto *request = reinterpret_cast<const HELPINFO *>(l);
        char helpFile[MAX_PATH] = "";
        HelpGetFilePath(helpFile, sizeof helpFile);
        CDGContextHelp(dlg, d, helpFile, static_cast<HWND>(request->hItemHandle), request->MousePos, 0);
        return TRUE;
    }
    case WM_CONTEXTMENU:
        CDGContextMenu(dlg, d, reinterpret_cast<HWND>(w), l);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(w), code = HIWORD(w);
        if (id == IDOK) {
            ConfirmEdit(d);
            return TRUE;
        }
        if (id == IDCANCEL) {
            // An empty name on Cancel makes g_lastName empty too.
            d->name[0] = '\0';
            EndDialog(dlg, 0);
            return TRUE;
        }
        if (id == CDG_TYPE_LIST && code == CBN_SELCHANGE) {
            TypeEntry list[10];
            const int n = ListOf(d->mode, d->reducedLists, list);
            const int s = static_cast<int>(SendDlgItemMessageA(dlg, CDG_TYPE_LIST, CB_GETCURSEL, 0, 0));
            // CB_GETCURSEL gives -1 without a selection, which the lower bound rejects.
            if (s >= 0 && s < n) ChangeType(d, list[s].type);
            return TRUE;
        }
        if (id >= CDG_MODE_MODELS && id <= CDG_MODE_MIXERS && code == BN_CLICKED) {
            d->mode = id;
            d->type = id == CDG_MODE_MODELS ? d->lastModelType : id == CDG_MODE_PALETTES ? d->lastPaletteType
                                                                                           : d->lastMixerType;
            FillList(d);
            // FillList may have replaced the remembered type by the first of the list, so d->type
            // is passed and not the value from before.
            ChangeType(d, d->type);
            return TRUE;
        }
        if ((id == 20 || id == 22 || id == 24 || id == 26 || id == 28) && code == NBXN_COMMIT) {
            ReadBoxes(d, id);
            return TRUE;
        }
        if (id == CDG_FIND && code == EN_CHANGE) {
            char text[64];
            GetDlgItemTextA(dlg, CDG_FIND, text, sizeof text);
            int palette = 5;
            ViewKindOfType(d->type, &palette);
            const int count = PalGetCount(d->context, palette);
            for (int i = 0; text[0] != '\0' && i < count; ++i) {
                ClrColor c;
                char name[PAL_DECORATED_SIZE];
                // The first entry whose name contains the text wins. An entry that cannot be read
                // is skipped.
                if (!PalGetColor(d->context, palette, i, &c, name) || !InkNameContains(name, text)) continue;
                // Typing further letters often finds the same entry again. It is then not taken
                // anew, so edits such as a changed tint survive.
                if (SendMessageA(d->view, CCM_GETSEL, 0, 0) != i) {
                    SendMessageA(d->view, CCM_SETSEL, static_cast<WPARAM>(i), 0);
                    TakeColour(d, CDG_VIEW);
                }
                break;
            }
            return TRUE;
        }
        if (id >= CDG_CORNER_1 && id < CDG_CORNER_1 + 4) {
            ClrColor c = {};
            // Model 0 means that the picker delivered no colour, and the corner keeps the one it
            // has.
            if (ClrPickerCommand(d->context, dlg, w, l, nullptr, &c, nullptr, d->helpId) && c.model != 0) {
                SendMessageA(d->view, CCM_SETCORNER, static_cast<WPARAM>(id - CDG_CORNER_1 + 1),
                             reinterpret_cast<LPARAM>(&c));
                ClrPickerSetColor(dlg, id, &c);
            }
            return TRUE;
        }
        if (id == 66 && code == BN_CLICKED) {
            TakeColour(d, CDG_REFERENCE);
            return TRUE;
        }
        if (id == 67 && code == BN_CLICKED) {
            TakeColour(d, CDG_PRINTABLE);
            return TRUE;
        }
        if (id == CDG_GRID_LIVE) return CDGMixerCommand(d, dlg, id);
        if (id == CDG_PALETTE || (id >= CDG_CMD_STORE && id <= CDG_CMD_SAVE)) return CDGPaletteMenuCommand(d, dlg, id);
        return CDGOptionsMenuCommand(d, dlg, id) ? TRUE : FALSE;
    }
    case WM_DESTROY:
        if (d->bitmaps != 0) Ui3DTerm(d->bitmaps);
        if (d->optionsMenu != nullptr) DestroyMenu(d->optionsMenu);
        for (int i = 0; i < 4; ++i) ClrPickerDestroy(dlg, CDG_CORNER_1 + i);
        // Cleared before the record is deleted, so messages that still arrive find null and not a
        // freed record. The name is copied out between the two steps.
        SetWindowLongPtrA(dlg, DWLP_USER, 0);
        if (GetParent(dlg) != nullptr) SendMessageA(GetParent(dlg), CDG_NOTICE, reinterpret_cast<WPARAM>(dlg), 0);
        lstrcpynA(g_lastName, d->name, sizeof g_lastName);
        delete d;
        return FALSE;
    default: return FALSE;
    }
}

/* ---- Gamut, owner-drawn buttons and the text palette question ------------------------- */

int CDGCheckGamut(ClrUIContext *context, const ClrColor *colour, ClrColor *nearest) {
    *nearest = *colour;
    // No colour counts as printable, and nearest is already a copy of it.
    if (colour->model == 0) return 1;
    // The render mode is set for this one check and restored directly after it, ahead of both
    // returns.
    CmsSetRenderMode(context != nullptr && context->displayProof ? 1 : 2);
    ClrColor rgb;
    ClrConvert(&rgb, CLR_RGB, colour);
    uint8_t printable[3];
    // The check works on the three RGB bytes in the order of comp and returns the nearest
    // printable ones in the same order, so they can be copied back as a block.
    const int inside = CmsCheckGamut(printable, rgb.comp);
    CmsRestoreRenderMode();
    if (inside) return 1;
    ClrColor nearestRgb = rgb;
    std::memcpy(nearestRgb.comp, printable, 3);
    // Spot inks cannot take an arbitrary mix: their nearest printable colour is a process one.
    const int model = colour->model == CLR_SPOT || colour->model == CLR_REGISTRATION ? static_cast<int>(CLR_CMYK255)
                                                                                    : colour->model;
    ClrConvert(nearest, model, &nearestRgb);
    return 0;
}

void CDGPlaceSwatches(CDGDialogData *d, int inGamut, const ClrColor *nearest) {
    HWND dlg = d->dialog;
    const RECT reference = ItemRect(dlg, CDG_REFERENCE), printable = ItemRect(dlg, CDG_PRINTABLE);
    // The current swatch starts two pixels above the reference's lower edge. With the reference
    // ending at 60 and the printable swatch from 100 to 130, it runs from 58 to 130 inside the
    // gamut and from 58 to 101 outside it.
    const int top = reference.bottom - 2;
    const int bottom = inGamut ? printable.bottom : printable.top + 1;
    SetWindowPos(GetDlgItem(dlg, CDG_CURRENT), nullptr, reference.left, top, reference.right - reference.left,
                 bottom - top, SWP_NOZORDER | SWP_NOACTIVATE);
    // Inside the gamut the current swatch covers the printable one.
    for (int id : {static_cast<int>(CDG_PRINTABLE), 40, 67}) Show(dlg, id, !inGamut);
    if (!inGamut) {
        ClrCtrlSetSwatchColour(dlg, CDG_PRINTABLE, CC_SWATCH_A, nearest);
        InvalidateRect(GetDlgItem(dlg, CDG_PRINTABLE), nullptr, FALSE);
    }
}

void CDGDrawGamutButton(CDGDialogData *d, const DRAWITEMSTRUCT *item) {
    bool &lastPressed = g_lastDrawnPressed[item->CtlID == 66 ? 0 : 1];
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    // Drawing the pressed state invalidates the button below, which asks for another drawing.
    // Without this test a held button would be redrawn endlessly.
    if (pressed && lastPressed) return;
    lastPressed = pressed;
    Ui3DDrawBitmapButton(d->bitmaps, item->hDC, &item->rcItem, IDB_CDG_GLYPHS, 156, 0, 12, 12,
                         pressed ? UI3D_SQUARE | UI3D_CHECKED : UI3D_SQUARE);
    if (pressed) InvalidateRect(item->hwndItem, nullptr, FALSE);
}

void CDGDrawModeButton(CDGDialogData *d, const DRAWITEMSTRUCT *item) {
    const bool paint = item->CtlID == 74;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    // The mode changes while the button is drawn as pressed, since CDGDialogProc has no click case
    // for 74 and 75. The other button is invalidated so that it loses its checked look.
    if (selected) {
        const int mode = paint ? 2 : 1;
        if (d->paintMode != mode) {
            d->paintMode = mode;
            PaintAreaSetMode(d->dialog, CDG_PAINT, mode == 2 ? PAINTAREA_PAINT : PAINTAREA_PICK);
            InvalidateRect(GetDlgItem(d->dialog, paint ? 75 : 74), nullptr, FALSE);
        }
        EnableWindow(GetDlgItem(d->dialog, CDG_SLIDER), d->paintMode == 2);
    }
    // After release the button stays checked through paintMode, so the pair behaves like radio
    // buttons.
    const bool on = selected || d->paintMode == (paint ? 2 : 1);
    Ui3DDrawBitmapButton(d->bitmaps, item->hDC, &item->rcItem, IDB_CDG_MODES, paint ? 0 : 23, 0, 23, 23,
                         on ? UI3D_SQUARE | UI3D_CHECKED : UI3D_SQUARE);
}

int CDGKeepOrReloadTextPalette(CDGDialogData *d) {
    PalSlot &user = d->context->userSlot;
    // There is nothing to ask when the palette is unchanged or its file has the binary extension.
    // Upper and lower case make no difference.
    if (!user.modified || lstrcmpiA(PalFileExtension(user.fileName), LoadStr(IDS_CLR_PAL_EXT_BINARY)) == 0) return 1;
    const bool first = lstrcmpiA(PalFileExtension(user.fileName), LoadStr(IDS_PAL_EXT_QUOTED)) == 0;
    char extension[16], binary[16], text[600];
    lstrcpynA(extension, LoadStr(first ? IDS_PAL_EXT_QUOTED : IDS_PAL_EXT_INKLINE), sizeof extension);
    lstrcpynA(binary, LoadStr(IDS_CLR_PAL_EXT_BINARY), sizeof binary);
    std::snprintf(text, sizeof text, LoadStr(first ? IDS_CDG_TEXT_PALETTE_FIRST : IDS_CDG_TEXT_PALETTE_OTHER),
                  user.fileName, extension, binary);
    // The answer No returns 0, and ConfirmEdit then leaves the dialog open so the user can save
    // the palette in another format.
    if (AskUser(d->dialog, text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return 0;
    // PalOpenFile writes the slot's own name: read from a copy.
    char path[PAL_PATH_SIZE];
    lstrcpynA(path, user.fileName, sizeof path);
    // The extension only chose the wording of the question. The format is found by checking the
    // file itself, and the first one that fits is loaded.
    for (int format : {static_cast<int>(PAL_FORMAT_INKLINE), static_cast<int>(PAL_FORMAT_QUOTED)}) {
        if (PalCheckFile(path, format)) {
            PalOpenFile(d->context, path, format);
            break;
        }
    }
    if (d->context->window != nullptr) SendMessageA(d->context->window, CLR_MSG_NEW_PALETTE, 0, 0);
    user.modified = 0;
    return 1;
}

/* ---- Entries --------------------------------------------------------------------------- */

void ClrUINotifyDialogEnd(ClrUIContext *context) {
    if (context != nullptr && context->window != nullptr)
        SendMessageA(context->window, CDG_DIALOG_END, PAL_CHANGED_CODE, 0);
}

int CDGRunDialog(ClrUIContext *context, HWND parent, ClrColor *colour, HalftoneScreen *screen, int *paletteIndex,
                 char **name, const char *title, int helpId) {
    // The print procedures are needed only for a halftone screen. If they cannot be set up the
    // dialog does not open, and on success PsProcsTerm below balances the call.
    if (screen != nullptr && !PsProcsInit()) return 0;
    ClrColor working = *colour;
    HalftoneScreen screenCopy = {};
    if (screen != nullptr) screenCopy = *screen;
    CDGDialogData d = {};
    // The dialog edits this local copy, so the caller's colour changes only when the result is 1.
    // The screen copy works the same way.
    d.colour = &working;
    d.reference = working;
    d.screen = screen != nullptr ? &screenCopy : nullptr;
    d.hasScreen = screen != nullptr;
    d.title = title;
    d.helpId = helpId != 0 ? helpId : CDG_HELP_DEFAULT;
    d.paletteIndex = -1;
    d.context = context;
    // The template uses these window classes, so they must be registered before the dialog is
    // created or its creation fails.
    DropDnGridRegisterClass();
    NumboxRegisterClass();
    const INT_PTR result = DialogBoxParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_CLR_COLOUR), parent,
                                           CDGDialogProc, reinterpret_cast<LPARAM>(&d));
    NumboxUnregisterClass();
    // Cancel gives 0 and a dialog that could not be created gives 0 or -1. All of them leave the
    // caller's data alone.
    if (result == 1) {
        *colour = working;
        if (screen != nullptr) *screen = screenCopy;
        if (paletteIndex != nullptr) *paletteIndex = PalFindColor(context, colour->paletteType, colour, nullptr);
        // The caller gets a pointer to the shared buffer. It must not be freed, and its text is
        // replaced when the next colour dialog ends.
        if (name != nullptr) *name = g_lastName;
    }
    if (screen != nullptr) PsProcsTerm();
    return result == 1 ? 1 : 0;
}

CDGEditColorRunner CDGSetEditColorRunner(CDGEditColorRunner runner) {
    CDGEditColorRunner previous = g_runner;
    g_runner = runner;
    return previous;
}

namespace {

// The palette fields a dialog may change, saved with their own copies of the blocks.
struct SavedSlot {
    // The fields as they were, including the handle of the original block. That handle may be out
    // of date after the dialog, which is why the duplicate next to it exists.
    PalSlot slot;
    MemHandle copy;
};

SavedSlot SaveSlot(const PalSlot &slot) {
    SavedSlot s = {slot, 0};
    // The block is duplicated because the dialog can change entries in place, which saved fields
    // alone could not undo. A slot without a block has no copy.
    if (slot.entries != 0) s.copy = MemDuplicate(0, slot.entries);
    return s;
}

// Frees what the slot holds now and gives it back the saved fields and block copy, so
// every block ends with exactly one owner.
void RestoreSlot(PalSlot &slot, SavedSlot &saved) {
    if (slot.entries != 0 && slot.entries != saved.copy) MemFree(slot.entries);
    slot = saved.slot;
    // The saved fields brought back the old handle, whose block may just have been freed above.
    // The duplicate takes its place and belongs to the slot from here on.
    slot.entries = saved.copy;
    saved.copy = 0;
}

}  // namespace

// Runs the dialog on copies and turns its result into IDOK or IDCANCEL. The palette slots are
// saved first. On OK the changes stay and the saved blocks are freed; on Cancel the blocks go back
// into the slots. Listeners are notified only after the context is in its final state.
int CDGEditColor(ClrUIContext *context, HWND parent, const char *title, ClrColor *colour, HalftoneScreen *screen,
                 int helpId) {
    if (g_runner != nullptr) return g_runner(context, parent, title, colour, screen, helpId);
    if (context == nullptr || colour == nullptr) return IDCANCEL;
    ClrColor working = *colour;
    // The swatches are drawn anew for this dialog, and its paint area starts from the picture
    // file (PaintAreaInit reads it when the context has no picture).
    ClrUIFields *fields = ClrUIGetFields(context);
    for (BmpImage **image : {&fields->swatchCacheRgb, &fields->swatchCacheCmyk, &fields->dialogPaintImage}) {
        if (*image != nullptr) BmpDestroy(*image);
        *image = nullptr;
    }
    SavedSlot user = SaveSlot(context->userSlot);
    SavedSlot fixed = SaveSlot(context->fixedSlot);
    const uint8_t typeShown = context->typeShown;
    const int oldLoads = context->userSlot.loadResult;
    // Cleared so that after the dialog the flag speaks only for changes made in it. The former
    // value is merged back on OK and returns with the saved slot on Cancel.
    context->userSlot.modified = 0;
    HalftoneScreen screenCopy = {};
    if (screen != nullptr) screenCopy = *screen;
    const int result = CDGRunDialog(context, parent, &working, screen != nullptr ? &screenCopy : nullptr, nullptr,
                                    nullptr, title, helpId != 0 ? helpId : CDG_HELP_DEFAULT);
    // Worked out before anything is restored, while the slot still shows what the dialog did: an
    // edited palette, another file or another block.
    const bool changed = context->userSlot.modified || lstrcmpiA(context->userSlot.fileName, user.slot.fileName) != 0 ||
                         context->userSlot.entries != user.slot.entries;
    (void)oldLoads;
    if (result == 1) {
        *colour = working;
        if (screen != nullptr) *screen = screenCopy;
        if (lstrcmpiA(context->userSlot.fileName, user.slot.fileName) != 0) PalSaveUserPaletteName(context);
        // Changes from before the dialog that were never written still count, so the old flag
        // comes back if the dialog itself made none.
        if (!context->userSlot.modified) context->userSlot.modified = user.slot.modified;
        if (user.copy != 0) MemFree(user.copy);
        if (fixed.copy != 0) MemFree(fixed.copy);
        if (changed) PalNotifyChanged(context);
    } else {
        RestoreSlot(context->userSlot, user);
        RestoreSlot(context->fixedSlot, fixed);
        context->typeShown = typeShown;
        // On Cancel too, since others may have seen the palette as it was during the dialog and
        // must now read the restored one.
        if (changed) PalNotifyChanged(context);
    }
    ClrUINotifyDialogEnd(context);
    return result == 1 ? IDOK : IDCANCEL;
}
