/* The outline-pen dialog. One dialog at a time: its record, the glyphs, the arrowhead
 * menu and the nib cursor are module-wide. */
#include "fills/ui/outlinepen.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fills/ui/arredit.h"
#include "fills/fills.h"
#include "graphics/geometry/geometry.h"
#include "graphics/colour/colour.h"
#include "ui/colour/colourui.h"
#include "ui/controls/controls.h"
#include "ui/framework/framework.h"
#include "fills/ui/outlineview.h"
#include "ui/look/look.h"
#include "base/base.h"
#include "fills/ui/filldialogs.h"

namespace {

// The hairline: 0.003 in, in internal units (1/254000 in).
constexpr double kHairlineWidth = 762;
// The width box's least value: 0.00005 in.
constexpr double kLeastWidth = 12.7;

// Lives on the stack of OutlinePenDialogRun while the modal dialog runs; g_pen points at it for
// just that time.
struct PenDialog {
    // The working copy, not the caller's record. The handlers edit it freely, and
    // OutlinePenDialogRun copies it back on OK and frees it either way.
    OutlineRecord *record = nullptr;
    FillUIContext *context = nullptr;
    // Counts as the picker's cells do: 0 is the solid line, k is the library's style k - 1.
    int32_t dashIndex = -1;
    int32_t showOption2 = 0;
    // The value 255 is special: the width controls are hidden and the record's width is left
    // alone.
    uint8_t unit = UNIT_INCH_1000TH;
    // Millionths of a degree, so the default is 15 degrees. Zero or less turns the snapping off.
    int32_t angleStep = 15000000;
    HWND owner = nullptr;
    bool dragging = false;
    char helpFile[MAX_PATH] = "";
};

// Null while no dialog runs. OutlinePenDialogRun uses it to refuse a second dialog, and the window
// procedures test it before they touch the state.
PenDialog *g_pen = nullptr;
// Glyph i is painted beside button PEN_LINE_END_0 + i, so the six buttons need consecutive ids in
// the glyphs' order.
HBITMAP g_glyphs[6] = {};
// Loaded by the first dialog that opens and kept for later ones; PenGlyphsFree destroys it.
HMENU g_arrowMenu = nullptr;
HCURSOR g_nibCursor = nullptr;
OutlinePickerHook g_pickerHook = nullptr;
OutlinePenShownHook g_penShownHook = nullptr;
WNDPROC g_nibBaseProc = nullptr;

// Null without a context or without a palette in it; PaintNib then draws the nib in black.
PalContext *Palette(const PenDialog &d) {
    return d.context != nullptr && d.context->colorContext != nullptr ? d.context->colorContext : nullptr;
}

// Two zero handles mean no arrow at either end and don't count as the same arrow.
bool SameArrow(uint32_t a, uint32_t b) { return a != 0 && a == b; }

// Answers the chosen cell, or -1 when nothing was chosen. An installed hook answers in place of
// the popup, and its result is passed on unchanged.
int RunPicker(int kind, HWND owner, const RECT *anchor, int columns, int rows, GridPickerCellProc proc, int cells,
              int current, uint32_t help) {
    if (g_pickerHook != nullptr) return g_pickerHook(kind, cells, current);
    const int cell = GridPickerPopup(owner, nullptr, anchor, 160, 160, columns, rows, proc, 0, cells, current, 0, 0,
                                     nullptr, help, 1);
    return cell >= 0 ? cell : -1;
}

void RepaintItem(HWND dialog, int id) { InvalidateDlgItem(dialog, id); }

/* ---- The nib preview ---- */

void PaintNib(HWND item) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(item, &ps);
    RECT client;
    GetClientRect(item, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (g_pen != nullptr && g_pen->record != nullptr) {
        const OutlineRecord &r = *g_pen->record;
        const int s = client.right < client.bottom ? client.right : client.bottom;
        POINT nib[80];
        int n = 0;
        // Cap 1 gives a round nib and the other caps a square one. Both are built around the
        // origin, 256 units to each side, so one matrix can place either.
        if (r.cap != 1) {
            const POINT square[4] = {{-256, -256}, {256, -256}, {256, 256}, {-256, 256}};
            std::memcpy(nib, square, sizeof square);
            n = 4;
        } else {
            // Each row is a cubic Bezier for half a circle. Its inner control points lie at 341,
            // about 4/3 of 256, so the curve peaks at 3/4 of 341, or 255.75, close to the radius.
            const POINT halves[2][4] = {{{256, 0}, {256, 341}, {-256, 341}, {-256, 0}},
                                        {{-256, 0}, {-256, -341}, {256, -341}, {256, 0}}};
            for (const auto &half : halves) {
                POINT flat[40];
                const int pieces = BezFlattenSegmentN(nullptr, half, flat, 32);
                // The second half starts where the first one ended, so its first point is skipped.
                // The test on n keeps the joined outline inside the array.
                for (int k = n == 0 ? 0 : 1; k <= pieces && n < 80; ++k) nib[n++] = flat[k];
            }
        }
        AffineMatrix m;
        MtxIdentity(&m);
        const double stretch = r.stretch > 0 ? r.stretch : 1;
        // Below 100 the nib narrows along x, from 100 up it flattens along y. With s = 72 and
        // stretch 50 the scales are 0.05 and 0.1, so the 512-unit square becomes 25.6 by 51.2
        // pixels. The divisors leave room for the square's corners when it is turned.
        if (stretch >= 100)
            MtxScaleAbout(&m, s / 740.0, s * 100.0 / (740.0 * stretch), 0, 0);
        else
            MtxScaleAbout(&m, s * stretch / 72000.0, s / 720.0, 0, 0);
        // The turn comes after the scaling and before the move: the shape must still be centred on
        // the origin, or it would swing away from the middle of the item.
        MtxRotate(&m, r.angle);
        MtxTranslate(&m, client.right / 2, client.bottom / 2);
        MtxTransformPoints(nib, &m, n);
        PalContext *palette = Palette(*g_pen);
        HPALETTE old = palette != nullptr ? PalSelect(palette, dc) : nullptr;
        HBRUSH brush = palette != nullptr ? ClrCreateBrush(palette, dc, &r.color, 0) : nullptr;
        // Covers both a missing palette and a colour brush that could not be made.
        if (brush == nullptr) brush = CreateSolidBrush(RGB(0, 0, 0));
        HPEN pen = nullptr;
        ClrColor rgb = r.color;
        const bool light = rgb.comp[0] >= 225 && rgb.comp[1] >= 225 && rgb.comp[2] >= 225;
        if (light) pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        // With no outline wanted a null pen must be selected, since a device context starts with a
        // black pen that would edge the polygon.
        HGDIOBJ oldPen = SelectObject(dc, pen != nullptr ? pen : GetStockObject(NULL_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        Polygon(dc, nib, n);
        // The brush and pen have to be out of the device context before they are deleted.
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(brush);
        if (pen != nullptr) DeleteObject(pen);
        if (old != nullptr) SelectPalette(dc, old, TRUE);
    }
    EndPaint(item, &ps);
}

// Turns the pointer's place into stretch and angle, and writes them both to the number boxes and
// to the record, so the repaint shows the new nib at once.
void DragNib(HWND item, LPARAM lParam) {
    HWND dialog = GetParent(item);
    RECT client;
    GetClientRect(item, &client);
    POINT centre = {client.right / 2, client.bottom / 2};
    // Read as signed values: with the mouse captured the pointer can be left of or above the item,
    // where 0xFFFB means -5.
    POINT pointer = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ClientToScreen(item, &centre);
    ClientToScreen(item, &pointer);
    const int32_t half = (client.right / 2 < client.bottom / 2 ? client.right / 2 : client.bottom / 2);
    int32_t stretch = 100, angle = 0;
    OutlineNibFromPointer(centre, pointer, half, GetKeyState(VK_CONTROL) < 0, g_pen->angleStep, &stretch, &angle);
    NumboxSetValue(dialog, PEN_STRETCH, stretch, UNIT_PLAIN_21);
    NumboxSetValue(dialog, PEN_ANGLE, angle / 1000000.0, UNIT_PLAIN_21);
    g_pen->record->stretch = static_cast<int16_t>(stretch);
    g_pen->record->angle = angle;
    // No erasing is needed, because PaintNib fills the whole client area itself; erasing first
    // would flicker during a drag.
    InvalidateRect(item, nullptr, FALSE);
}

// Replaces the nib item's window procedure. What it doesn't handle goes on to g_nibBaseProc, the
// procedure that InitDialog took from the item.
LRESULT CALLBACK NibProc(HWND item, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: PaintNib(item); return 0;
    // Claims each point as client area, so the mouse messages come here even if the control's own
    // class would let them through to the dialog.
    case WM_NCHITTEST: return HTCLIENT;
    case WM_SETCURSOR:
        if (g_nibCursor != nullptr) {
            SetCursor(g_nibCursor);
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (g_pen != nullptr) {
            // The capture keeps the drag going when the pointer leaves the item. The press itself
            // already sets the nib, before any movement.
            SetCapture(item);
            g_pen->dragging = true;
            DragNib(item, lParam);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (g_pen != nullptr && g_pen->dragging) DragNib(item, lParam);
        return 0;
    case WM_LBUTTONUP:
        if (g_pen != nullptr && g_pen->dragging) {
            g_pen->dragging = false;
            ReleaseCapture();
        }
        return 0;
    default: break;
    }
    return CallWindowProcA(g_nibBaseProc, item, message, wParam, lParam);
}

/* ---- Dialog ---- */

void SetControls(HWND dialog) {
    OutlineRecord &r = *g_pen->record;
    // Kind 1 is turned into kind 2 as the dialog opens. This happens in the working copy, so
    // Cancel leaves the caller's flags as they were.
    r.flags = OutlinePenOpenKind(r.flags);
    DashStyle style;
    style.count = r.dashCount;
    std::memcpy(style.elements, r.dashes, sizeof style.elements);
    g_pen->dashIndex = (r.flags & OUTLINE_DASHED) ? DashLibFind(&style) + 1 : 0;
    CheckDlgButton(dialog, PEN_BEHIND_FILL, (r.flags & OUTLINE_BEHIND_FILL) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, PEN_NIB_TRANSFORMED, (r.flags & OUTLINE_NIB_TRANSFORMED) ? BST_CHECKED : BST_UNCHECKED);
    // A cap or join above 2 is shown as the third choice, but the record keeps its value until one
    // of the buttons is clicked.
    CheckRadioButton(dialog, PEN_LINE_END_0, PEN_LINE_END_0 + 2, PEN_LINE_END_0 + (r.cap > 2 ? 2 : r.cap));
    CheckRadioButton(dialog, PEN_CORNER_0, PEN_CORNER_0 + 2, PEN_CORNER_0 + (r.join > 2 ? 2 : r.join));
}

BOOL InitDialog(HWND dialog) {
    PenDialog &d = *g_pen;
    SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&d));
    HelpGetFilePath(d.helpFile, sizeof d.helpFile);
    UiApplyDialogFont(dialog, UtilGetResourceModule(), 1);
    OutlineRecord &r = *d.record;
    // 255 is no unit the box can show, so the box, which is hidden further down, is set up with
    // thousandths of an inch.
    const int32_t unit = d.unit == 255 ? static_cast<int32_t>(UNIT_INCH_1000TH) : d.unit;
    // A pen thinner than the box holds (a new shape's, drawn as thin as the device draws,
    // or one without a width) starts at the hairline, not at the box's least value of
    // 0.00005 in, which no one would choose; OK takes the width shown.
    const double width = r.width >= kLeastWidth ? r.width : kHairlineWidth;
    // The width runs from 12.7 to 9144000 internal units, which is 36 in at 254000 to the inch.
    // The angle box works in degrees while the record holds millionths, hence the division.
    if (!NumboxInitialize(dialog, PEN_WIDTH, 0xD0, 0, PEN_WIDTH_UNIT_LABEL, PEN_WIDTH_UNITS, nullptr) ||
        !NumboxSetup(dialog, PEN_WIDTH, kLeastWidth, 9144000, width, UnitGetKindList(1), unit, 1, 0, UNIT_INTERNAL) ||
        !NumboxInitialize(dialog, PEN_STRETCH, 0x150, 0, PEN_STRETCH_LABEL, PEN_STRETCH_UNITS, nullptr) ||
        !NumboxSetup(dialog, PEN_STRETCH, 1, 100, r.stretch, UnitGetKindList(4), UNIT_PLAIN_21, 1, 0, UNIT_PLAIN_21) ||
        !NumboxInitialize(dialog, PEN_ANGLE, 0x150, 0, 0, PEN_ANGLE_UNITS, nullptr) ||
        !NumboxSetup(dialog, PEN_ANGLE, -180, 360, r.angle / 1000000.0, UnitGetKindList(4), UNIT_PLAIN_21, 1, 0,
                     UNIT_PLAIN_21))
        return FALSE;
    NumboxSetDecimals(dialog, PEN_ANGLE, 1);
    // Without a colour context no picker is created, and PenProc ignores the colour item's
    // commands on the same test.
    if (d.context != nullptr && d.context->colorContext != nullptr)
        ClrPickerCreate(d.context->colorContext, dialog, PEN_COLOUR, &r.color, 0, 1);
    SetControls(dialog);
    char label[15];
    if (LoadStringA(UtilGetResourceModule(), IDS_PEN_STRETCH_LABEL, label, sizeof label) > 0)
        SetDlgItemTextA(dialog, PEN_STRETCH_LABEL, label);
    if (g_arrowMenu == nullptr) g_arrowMenu = LoadMenuA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDM_ARROW_MENUS));
    MoreBtnSetDlgItemState(dialog, PEN_START_MENU, 50);
    MoreBtnSetDlgItemState(dialog, PEN_END_MENU, 50);
    ShowWindow(GetDlgItem(dialog, PEN_HIDDEN), SW_HIDE);
    // A hidden check box still holds its mark, so Accept puts the flag back as it was.
    ShowWindow(GetDlgItem(dialog, PEN_NIB_TRANSFORMED), d.showOption2 ? SW_SHOW : SW_HIDE);
    // Accept makes the same test and skips the width, so the hairline that may have been put in
    // the hidden box never reaches the record.
    if (d.unit == 255) {
        for (int id : {PEN_WIDTH, PEN_WIDTH_LABEL, PEN_WIDTH_UNIT_LABEL, PEN_WIDTH_UNITS}) {
            EnableWindow(GetDlgItem(dialog, id), FALSE);
            ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
        }
    }
    HWND nib = GetDlgItem(dialog, PEN_NIB);
    if (nib != nullptr)
        g_nibBaseProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(nib, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NibProc)));
    if (g_nibCursor == nullptr) g_nibCursor = LoadCursorA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDC_NIB_CURSOR));
    // The owner hears that the dialog is open; WM_DESTROY sends the same message with zeros as its
    // counterpart.
    if (d.owner != nullptr)
        SendMessageA(d.owner, PEN_MSG_MODAL, reinterpret_cast<WPARAM>(dialog), IDD_OUTLINE_PEN);
    WinCenterOnParent(dialog);
    // Posted rather than sent, so the hook runs after this initialisation has returned and the
    // modal loop is handling messages.
    if (g_penShownHook != nullptr) PostMessageA(dialog, WM_APP + 2, 0, 0);
    return TRUE;
}

void ArrowMenu(HWND dialog, int start) {
    const OutlineRecord &r = *g_pen->record;
    // Submenu 0 serves the start of the line and submenu 1 the end.
    HMENU menu = g_arrowMenu != nullptr ? GetSubMenu(g_arrowMenu, start ? 0 : 1) : nullptr;
    if (menu == nullptr) return;
    const uint32_t mine = start ? r.startArrow : r.endArrow;
    // The commands come in pairs, the one for the end right after the one for the start, so adding
    // 1 picks the end's command.
    const int base = start ? 0 : 1;
    EnableMenuItem(menu, PEN_CMD_NO_START + base, MF_BYCOMMAND | MF_ENABLED);
    const UINT own = mine != 0 ? MF_ENABLED : MF_GRAYED;
    EnableMenuItem(menu, PEN_CMD_EDIT_START + base, MF_BYCOMMAND | own);
    EnableMenuItem(menu, PEN_CMD_DELETE_START + base, MF_BYCOMMAND | own);
    // Swapping makes sense as soon as either end has an arrow, while editing and deleting need one
    // at this end.
    EnableMenuItem(menu, PEN_CMD_SWAP_START + base,
                   MF_BYCOMMAND | (r.startArrow != 0 || r.endArrow != 0 ? MF_ENABLED : MF_GRAYED));
    RECT button;
    GetWindowRect(GetDlgItem(dialog, start ? PEN_START_MENU : PEN_END_MENU), &button);
    // The choice comes back as a WM_COMMAND to the dialog, where the default case of PenProc hands
    // it to ArrowCommand.
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, button.left, button.bottom, 0, dialog, nullptr);
}

void ArrowCommand(HWND dialog, int id) {
    OutlineRecord &r = *g_pen->record;
    // An even distance from the first command means the start of the line. This rests on the
    // paired order of the ids, so a new command has to be added as a pair too.
    const int start = (id - PEN_CMD_NO_START) % 2 == 0;
    // A reference into the record: assigning to it changes the arrow itself.
    uint32_t &mine = start ? r.startArrow : r.endArrow;
    switch (id) {
    case PEN_CMD_NO_START:
    case PEN_CMD_NO_END: mine = 0; break;
    case PEN_CMD_SWAP_START:
    case PEN_CMD_SWAP_END: std::swap(r.startArrow, r.endArrow); break;
    case PEN_CMD_EDIT_START:
    case PEN_CMD_EDIT_END:
        if (mine != 0) ArrowheadEditorRun(dialog, mine);
        break;
    // PenProc passes on a closed range of ids, and what the cases above leave over is the two
    // delete commands.
    default: {
        if (mine == 0) break;
        // The question belongs to the pen dialog and carries its caption.
        char text[256] = "", caption[128] = "";
        LoadStringA(UtilGetResourceModule(), IDS_ARROW_DELETE_ASK, text, sizeof text);
        GetWindowTextA(dialog, caption, sizeof caption);
        // No is the default button, so pressing Enter by habit deletes nothing.
        if (UiMessageBox(dialog, text, caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) break;
        const int index = FindArrowhead(mine);
        if (index < 0) break;
        // The arrowhead is deleted here and now, not at OK, so a later Cancel does not undo it.
        DeleteArrowhead(index);
        // When both ends use the deleted arrowhead both are cleared, so neither keeps a handle to
        // it.
        OutlineClearArrow(&r, start);
        break;
    }
    }
    // Both buttons are redrawn because a swap or a deletion can change both ends.
    RepaintItem(dialog, PEN_START_ARROW);
    RepaintItem(dialog, PEN_END_ARROW);
}

void DrawButton(const DRAWITEMSTRUCT *item) {
    // Nothing is drawn for the focus, so a focus change needs no repaint.
    if (item->itemAction == ODA_FOCUS) return;
    const bool pressed = item->itemAction == ODA_SELECT && (item->itemState & ODS_SELECTED);
    RECT content = item->rcItem;
    Ui3DDrawButton(item->hDC, &item->rcItem, &content, pressed ? UI3D_CHECKED : 0);
    RECT inner = item->rcItem;
    InflateRect(&inner, -3, -3);
    const OutlineRecord &r = *g_pen->record;
    if (item->CtlID == PEN_DASH) {
        DashPreviewPaint(item->hDC, &inner, &r);
    } else {
        const int start = item->CtlID == PEN_START_ARROW;
        DrawArrowheadInWindow(item->hwndItem, &inner, start ? r.startArrow : r.endArrow,
                              start ? ARROW_ORIENT_START : ARROW_ORIENT_END);
    }
    if (!pressed) Ui3DDrawCornerGlyph(item->hDC, &item->rcItem, 512);
}

// Draws the six glyphs onto the dialog's own surface in two passes: the first finds the widest,
// the second places them all by that width.
void PaintGlyphs(HWND dialog) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    int widest = 0;
    BITMAP info[6] = {};
    for (int i = 0; i < 6; ++i)
        if (g_glyphs[i] != nullptr && GetObject(g_glyphs[i], sizeof info[i], &info[i]) && info[i].bmWidth / 2 > widest)
            widest = info[i].bmWidth / 2;
    HDC memory = CreateCompatibleDC(dc);
    for (int i = 0; i < 6; ++i) {
        HWND button = GetDlgItem(dialog, PEN_LINE_END_0 + i);
        if (g_glyphs[i] == nullptr || button == nullptr) continue;
        RECT r;
        GetWindowRect(button, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
        // The glyphs are drawn at half the bitmap's size: one of 40 by 32 pixels covers 20 by 16.
        const int w = info[i].bmWidth / 2, h = info[i].bmHeight / 2;
        // The shared shift lines the glyphs up on one centre whatever their own widths. With a
        // widest of 20 and a button from 100 to 120, the centre falls at 110 + 10 = 120.
        const int cx = (r.left + r.right) / 2 + widest / 2, cy = (r.top + r.bottom) / 2;
        HGDIOBJ old = SelectObject(memory, g_glyphs[i]);
        // SRCAND lets the dialog's background show through the white parts of a glyph.
        StretchBlt(dc, cx - w / 2, cy - h / 2, w, h, memory, 0, 0, info[i].bmWidth, info[i].bmHeight, SRCAND);
        SelectObject(memory, old);
    }
    DeleteDC(memory);
    EndPaint(dialog, &ps);
}

// Collects what the handlers don't store as the user works: the width with its unit, and the two
// check boxes. It must run while the controls still exist, so before EndDialog.
void Accept(HWND dialog) {
    PenDialog &d = *g_pen;
    OutlineRecord &r = *d.record;
    if (d.unit != 255) {
        d.unit = static_cast<uint8_t>(NumboxGetFormat(dialog, PEN_WIDTH));
        r.width = GeoRound(NumboxGetValue(dialog, PEN_WIDTH, UNIT_INTERNAL));
    }
    // Both flags are cleared first, so an unchecked box takes its flag away; the outline kind and
    // the other bits stay.
    r.flags = static_cast<uint16_t>(r.flags & ~(OUTLINE_BEHIND_FILL | OUTLINE_NIB_TRANSFORMED));
    if (IsDlgButtonChecked(dialog, PEN_BEHIND_FILL) == BST_CHECKED) r.flags |= OUTLINE_BEHIND_FILL;
    if (IsDlgButtonChecked(dialog, PEN_NIB_TRANSFORMED) == BST_CHECKED) r.flags |= OUTLINE_NIB_TRANSFORMED;
}

// Shows the dash picker and stores the choice as a copy of the style's elements, so the record
// does not depend on the library afterwards.
void DashCommand(HWND dialog) {
    PenDialog &d = *g_pen;
    OutlineRecord &r = *d.record;
    RECT button;
    GetWindowRect(GetDlgItem(dialog, PEN_DASH), &button);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&button), 2);
    const int cell = OutlineDashPicker(&button, dialog, &r);
    // A cancelled picker leaves the dash and the flags untouched.
    if (cell < 0) return;
    d.dashIndex = cell;
    const auto *styles = static_cast<const DashStyle *>(MemLock(DashLibGetBlock(), 0));
    // Cell 0 is the solid line, so cell 3 stands for styles[2]. The count is checked before the
    // array is read.
    if (cell > 0 && styles != nullptr && cell <= DashLibGetCount()) {
        r.dashCount = styles[cell - 1].count;
        std::memcpy(r.dashes, styles[cell - 1].elements, sizeof r.dashes);
        // The whole kind field is replaced, so the dashed bit cannot be left standing beside
        // another kind.
        r.flags = static_cast<uint16_t>((r.flags & ~OUTLINE_KIND_MASK) | OUTLINE_DASHED);
    } else if (cell == 0) {
        r.dashCount = 0;
        r.flags = static_cast<uint16_t>((r.flags & ~OUTLINE_KIND_MASK) | 2);
    }
    MemUnlock(DashLibGetBlock());
    RepaintItem(dialog, PEN_DASH);
}

INT_PTR CALLBACK PenProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_pen == nullptr) return FALSE;
    switch (message) {
    case WM_INITDIALOG: return InitDialog(dialog);
    case WM_APP + 2:
        if (g_penShownHook != nullptr) g_penShownHook(dialog);
        return TRUE;
    case WM_PAINT: PaintGlyphs(dialog); return TRUE;
    case WM_DRAWITEM: {
        const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
        // Owner-drawn menu items and the dialog's owner-drawn buttons arrive by the same message;
        // the control type tells them apart.
        if (item->CtlType == ODT_MENU) {
            OwnerMenuHandle(dialog, message, wParam, lParam);
        } else {
            DrawButton(item);
        }
        return TRUE;
    }
    case WM_MEASUREITEM:
        OwnerMenuHandle(dialog, message, wParam, lParam);
        return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU: HelpShowContext(g_pen->helpFile, dialog, IDD_OUTLINE_PEN); return TRUE;
    case WM_DESTROY:
        ClrPickerDestroy(dialog, PEN_COLOUR);
        if (g_pen->owner != nullptr) SendMessageA(g_pen->owner, PEN_MSG_MODAL, 0, 0);
        return FALSE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        OutlineRecord &r = *g_pen->record;
        switch (id) {
        case IDOK:
            Accept(dialog);
            // 1 is the one answer that makes OutlinePenDialogRun copy the working record back.
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        case PEN_HELP: HelpShowContext(g_pen->helpFile, dialog, IDD_OUTLINE_PEN); return TRUE;
        case PEN_LINE_END_0:
        case PEN_LINE_END_0 + 1:
        case PEN_LINE_END_0 + 2:
            r.cap = IsDlgButtonChecked(dialog, PEN_LINE_END_0) ? 0 : IsDlgButtonChecked(dialog, PEN_LINE_END_0 + 1) ? 1 : 2;
            // The cap decides whether the nib is round or square, so the preview is redrawn; it
            // does not show the corner style, so the next case needs no repaint.
            RepaintItem(dialog, PEN_NIB);
            return TRUE;
        case PEN_CORNER_0:
        case PEN_CORNER_0 + 1:
        case PEN_CORNER_0 + 2:
            r.join = IsDlgButtonChecked(dialog, PEN_CORNER_0) ? 0 : IsDlgButtonChecked(dialog, PEN_CORNER_0 + 1) ? 1 : 2;
            return TRUE;
        case PEN_STRETCH:
        case PEN_ANGLE:
            // Both boxes are read whichever of them reported. The angle goes from degrees to
            // millionths, so 22.5 is stored as 22500000.
            if (code == 15 || code == 19) {
                r.stretch = static_cast<int16_t>(GeoRound(NumboxGetValue(dialog, PEN_STRETCH, UNIT_PLAIN_21)));
                r.angle = GeoRound(NumboxGetValue(dialog, PEN_ANGLE, UNIT_PLAIN_21) * 1000000.0);
                RepaintItem(dialog, PEN_NIB);
            }
            return TRUE;
        case PEN_COLOUR:
            if (g_pen->context != nullptr && g_pen->context->colorContext != nullptr) {
                char title[128] = "";
                LoadStringA(UtilGetResourceModule(), IDS_PEN_COLOUR_TITLE, title, sizeof title);
                // The dialog is disabled while the picker command runs, so the user can't work on
                // the record behind it, and must be enabled again whatever the answer.
                EnableWindow(dialog, FALSE);
                if (ClrPickerCommand(g_pen->context->colorContext, dialog, wParam, lParam, title, &r.color, &r.screen,
                                     8586))
                    RepaintItem(dialog, PEN_NIB);
                EnableWindow(dialog, TRUE);
            }
            return TRUE;
        case PEN_START_ARROW:
        case PEN_END_ARROW:
            OutlineArrowPicker(dialog, &r, id == PEN_START_ARROW, id);
            RepaintItem(dialog, PEN_START_ARROW);
            RepaintItem(dialog, PEN_END_ARROW);
            return TRUE;
        case PEN_START_MENU:
        case PEN_END_MENU: ArrowMenu(dialog, id == PEN_START_MENU); return TRUE;
        case PEN_DASH: DashCommand(dialog); return TRUE;
        case PEN_ROUND_NIB:
            NumboxSetValue(dialog, PEN_ANGLE, 0, UNIT_PLAIN_21);
            NumboxSetValue(dialog, PEN_STRETCH, 100, UNIT_PLAIN_21);
            // The values are read back from the boxes, so the record holds what the boxes
            // accepted.
            r.stretch = static_cast<int16_t>(GeoRound(NumboxGetValue(dialog, PEN_STRETCH, UNIT_PLAIN_21)));
            r.angle = GeoRound(NumboxGetValue(dialog, PEN_ANGLE, UNIT_PLAIN_21) * 1000000.0);
            RepaintItem(dialog, PEN_NIB);
            return TRUE;
        default:
            if (id >= PEN_CMD_NO_START && id <= PEN_CMD_DELETE_END) ArrowCommand(dialog, id);
            return TRUE;
        }
    }
    default: return FALSE;
    }
}

}  // namespace

// A null hook brings the popup pickers back.
void OutlineSetPickerHook(OutlinePickerHook hook) { g_pickerHook = hook; }
void OutlinePenSetShownHook(OutlinePenShownHook hook) { g_penShownHook = hook; }

// Replaces kind 1 with kind 2 and keeps the other bits; flags of another kind come back unchanged.
uint16_t OutlinePenOpenKind(uint16_t flags) {
    return (flags & OUTLINE_KIND_MASK) == 1 ? static_cast<uint16_t>((flags & ~OUTLINE_KIND_MASK) | 2) : flags;
}

// Clears the arrow at one end, and at the other end too when both have the same handle. With 7 and
// 7 both become 0; with 7 and 9 and a nonzero start, the 9 stays.
void OutlineClearArrow(OutlineRecord *record, int start) {
    // Has to be worked out before either end is cleared, or the comparison would fail.
    const bool same = SameArrow(record->startArrow, record->endArrow);
    if (start || same) record->startArrow = 0;
    if (!start || same) record->endArrow = 0;
}

// The direction from the centre gives the angle and the distance gives the stretch, with half as
// the distance for 100 percent. Angles are in millionths of a degree.
void OutlineNibFromPointer(POINT centre, POINT pointer, int32_t half, int ctrl, int32_t angleStep, int32_t *stretch,
                           int32_t *angle) {
    int32_t a = -GeoAngleBetween(centre.x, centre.y, centre.x + 100, centre.y, pointer.x, pointer.y);
    if (ctrl && angleStep > 0) {
        // Rounding the magnitude and then restoring the sign treats both directions alike. With a
        // step of 15 degrees, 22 goes to 15, 23 to 30 and -23 to -30.
        const int64_t magnitude = std::llabs(static_cast<int64_t>(a));
        const int64_t rounded = (magnitude + angleStep / 2) / angleStep * angleStep;
        a = static_cast<int32_t>(a < 0 ? -rounded : rounded);
    }
    // Integer square root by Newton's iteration.
    const int64_t dx = pointer.x - centre.x, dy = pointer.y - centre.y, square = dx * dx + dy * dy;
    int64_t d = square;
    // 0 and 1 are their own roots, and starting from 0 would divide by zero below.
    if (d > 1) {
        // The guesses fall until they stop shrinking, which leaves the root rounded down. For 10
        // they run 10, 5, 3, and the next is 3 again, so d is 3.
        int64_t x = square, y = (x + 1) / 2;
        while (y < x) x = y, y = (x + square / x) / 2;
        d = x;
    }
    // A tiny item can have a half of 0, which must not become a divisor.
    const int64_t b = half > 0 ? half : 1;
    int64_t s;
    if (d <= b) {
        s = d * 100 / b;
    } else {
        // Past the rim the stretch falls again and the nib makes a quarter turn. With b = 40, a
        // distance of 30 gives 75, and 50 gives (80 - 50) * 100 / 40 = 75 again, but at 90 degrees
        // more.
        s = (2 * b - d) * 100 / b;
        a += 90000000;
        // A nib looks the same after half a turn, so 190 degrees can be stored as 10.
        if (a >= 180000000) a -= 180000000;
    }
    // Also catches the zero and negative results from twice the half size outwards.
    if (s < 10) s = 10;
    // With Ctrl the stretch drops to a full ten, 75 to 70. It comes after the lower limit, and 10
    // stays 10.
    if (ctrl) s = s > 100 ? s / 100 * 100 : s / 10 * 10;
    *stretch = static_cast<int32_t>(s);
    *angle = a;
}

void DashPreviewPaint(HDC dc, const RECT *rect, const OutlineRecord *record) {
    FillRect(dc, rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const int saved = SaveDC(dc);
    // The last dash may run past the right edge; the clip cuts it off and keeps a pixel free on
    // both sides.
    IntersectClipRect(dc, rect->left + 1, rect->top, rect->right - 1, rect->bottom);
    const int top = (rect->top + rect->bottom) / 2 - 1;
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const int count = record->dashCount > 10 ? 10 : record->dashCount;
    // At least one nonzero element is required for the dash loop: with all zeros x would never
    // advance, and with a count of 0 the remainder would divide by zero.
    bool any = false;
    for (int k = 0; k < count; ++k) any = any || record->dashes[k] != 0;
    if ((record->flags & OUTLINE_KIND_MASK) == 2 || !any) {
        const RECT band = {rect->left, top, rect->right, top + 2};
        FillRect(dc, &band, black);
    } else {
        int x = rect->left;
        // run goes on counting while k wraps round, so an odd count swaps dashes and gaps on each
        // pass. Elements 4, 2, 1 give 8 pixels on, 4 off, 2 on, then 8 off.
        for (int k = 0, run = 0; x < rect->right; k = (k + 1) % count, ++run) {
            const int length = 2 * record->dashes[k];
            if (run % 2 == 0 && length > 0) {
                const RECT band = {x, top, x + length, top + 2};
                FillRect(dc, &band, black);
            }
            x += length;
        }
    }
    RestoreDC(dc, saved);
}

// Answers the chosen cell, 0 for solid or k for style k - 1, and -1 on cancel. The record just
// supplies the current choice; DashCommand stores the new one.
int OutlineDashPicker(const RECT *button, HWND owner, const OutlineRecord *record) {
    int current = 0;
    if (record->flags & OUTLINE_DASHED) {
        DashStyle style;
        style.count = record->dashCount;
        std::memcpy(style.elements, record->dashes, sizeof style.elements);
        current = DashLibFind(&style) + 1;
    }
    // One cell more than the library has styles, for the solid line in front.
    const int cell = RunPicker(0, owner, button, 1, 10, DrawDashItem, DashLibGetCount() + 1, current, 8531);
    return cell;
}

// Stores the chosen arrowhead's handle in the record and answers 1; on cancel it answers 0 and the
// record stays as it was.
int OutlineArrowPicker(HWND dialog, OutlineRecord *record, int start, int buttonId) {
    RECT button;
    GetWindowRect(GetDlgItem(dialog, buttonId), &button);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&button), 2);
    uint32_t &arrow = start ? record->startArrow : record->endArrow;
    const int current = arrow != 0 ? FindArrowhead(arrow) + 1 : 0;
    const int cell = RunPicker(start ? 1 : 2, dialog, &button, 4, 4, start ? DrawStartArrowheadItem : DrawEndArrowheadItem,
                               GetArrowheadCount() + 1, current, 8531);
    if (cell < 0) return 0;
    // Cell 0 takes the arrow away, and cell k stands for library entry k - 1.
    arrow = cell == 0 ? 0 : GetArrowheadHandle(cell - 1);
    return 1;
}

// Can be called again: slots already filled are kept and just the empty ones are tried. It answers
// 1 when all six are there, and after a partial failure the loaded ones stay until PenGlyphsFree.
int PenGlyphsLoad() {
    int loaded = 0;
    for (int i = 0; i < 6; ++i) {
        if (g_glyphs[i] == nullptr) g_glyphs[i] = LoadBitmapA(UtilGetResourceModule(), MAKEINTRESOURCEA(22535 + i));
        loaded += g_glyphs[i] != nullptr;
    }
    return loaded == 6;
}

void PenGlyphsFree() {
    for (HBITMAP &g : g_glyphs) {
        if (g != nullptr) DeleteObject(g);
        // Emptied so that a second call finds nothing to delete and PenGlyphsLoad can fill the
        // slot again.
        g = nullptr;
    }
    if (g_arrowMenu != nullptr) DestroyMenu(g_arrowMenu);
    g_arrowMenu = nullptr;
}

int OutlinePenDialogRun(FillUIContext *context, HWND owner, OutlineRecord *record) {
    // A call made while a dialog is already up answers 0, since the state behind g_pen can serve
    // one dialog.
    if (record == nullptr || g_pen != nullptr) return 0;
    EnsurePenDialogLibraries();
    auto *copy = static_cast<OutlineRecord *>(std::malloc(sizeof(OutlineRecord)));
    if (copy == nullptr) return 0;
    std::memcpy(copy, record, sizeof *copy);
    PenDialog d;
    d.record = copy;
    d.context = context;
    d.owner = owner;
    // Without a context the defaults of PenDialog stand: thousandths of an inch, the option hidden
    // and a step of 15 degrees.
    if (context != nullptr) {
        d.unit = context->widthUnit;
        d.showOption2 = context->outlineOption;
        d.angleStep = context->constrainAngle;
    }
    // Must be set before the dialog is created, because PenProc ignores messages, WM_INITDIALOG
    // among them, while it is null.
    g_pen = &d;
    // The control classes have to be registered before the template is loaded, or the dialog could
    // not create its controls.
    NumboxRegisterClass();
    MruControlRegisterClass();
    MoreBtnRegister(GetModuleHandleA(nullptr));
    const INT_PTR answer = DialogBoxParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_OUTLINE_PEN), owner, PenProc, 0);
    NumboxUnregisterClass();
    g_pen = nullptr;
    if (g_nibCursor != nullptr) DestroyCursor(g_nibCursor);
    g_nibCursor = nullptr;
    // A dialog that could not be created answers something other than 1 and so counts as
    // cancelled.
    const int ok = answer == 1;
    if (ok) {
        std::memcpy(record, copy, sizeof *record);
        // The unit picked in the width box is remembered for the next dialog on OK alone; a 255
        // comes back as 255.
        if (context != nullptr) context->widthUnit = d.unit;
    }
    std::free(copy);
    return ok;
}
