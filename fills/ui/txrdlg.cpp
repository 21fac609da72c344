/* The texture dialogs. The dialog record lives in the dialog's data block; the spec in
 * it is a working copy that goes back to the fill only on OK. Saving and deleting
 * change the texture files at once. Engine failures met while the preview paints are
 * shown once, after the user action that caused them. */
#include "fills/ui/txrdlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>

#include "resources/resource.h"
#include "ui/colour/colourui.h"
#include "fills/ui/clrui.h"
#include "base/base.h"
#include "fills/ui/filldlgmsg.h"
#include "ui/look/look.h"
#include "ui/framework/framework.h"
#include "fills/fills.h"
#include "fills/ui/filldialogs.h"

namespace {
namespace txrdlg {

// Runs the modal texture editor with its Options and Save As dialogs. TxrEditDialog fills a start
// record, Open copies it into the dialog's data, and Command works on that copy until OK. Picking
// a library goes through FillDialog into SelectTexture, which loads the parameter definitions and
// lays them out over numbered slots of controls. ReadControls and ShowValues move values between
// spec and controls, and the edited and updating flags tell the user's changes from the dialog's
// own. Options and Save As reach the record through the module state, valid while they run.
constexpr char kSource[] = "txrdlg";
constexpr char kStylePrefix[] = "Style Name: ";
// Each dialog posts this to itself at the end of WM_INITDIALOG when a hook is set. Being posted,
// it is handled from the dialog's message loop, after initialisation has returned.
constexpr UINT kShownMessage = WM_APP + 0x47;
// Bounds the definitions as well as the controls. Slot s owns TXD_TOGGLE + s, TXD_NUMBER + s,
// TXD_PICKER + s and the two labels at the same offset, so the resource ids must stay in runs of
// this length.
constexpr int kSlots = TXR_MAX_PARAMS;

// State outside the dialog record. OptionsProc and SaveAsProc keep no data block of their own, so
// options and saveAs lend them the texture dialog's record; their openers set these back to null
// once the modal call returns. The two valid flags belong to Options, whose OK button needs both.
struct ModuleState {
    uint32_t seed = 0;
    TextureDialogRecord *options = nullptr;
    int resolutionValid = 0;
    int tileWidthValid = 0;
    TextureDialogRecord *saveAs = nullptr;
    TxrDialogShownHook hook = nullptr;
};

// The state is built on first use and lives until the program ends, so the hook and the seed
// outlast a single dialog.
ModuleState &M() {
    static ModuleState state;
    return state;
}

// Gives null while the dialog has no data block, which callers must expect for messages that
// arrive before Open. The pointer is kept after the unlock, so its users count on the block
// staying in place until Close frees it.
TextureDialogRecord *Record(HWND dialog) {
    auto *r = static_cast<TextureDialogRecord *>(WinLockData(dialog));
    if (r != nullptr) WinUnlockData(dialog);
    return r;
}

// Tells the dialog's owner about the window `about`; without an owner nothing is sent. Opening
// sends TXD_NOTICE_OPEN, Save As sends TXD_NOTICE_SAVE_AS, and 0 means the window is closing.
// SendMessage returns only after the owner has handled the notice.
void Notify(HWND dialog, HWND about, LPARAM what) {
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (owner != nullptr) SendMessageA(owner, TXD_NOTICE, reinterpret_cast<WPARAM>(about), what);
}

// The number-box call is tried first and its zero answer means the id is to be treated as a plain
// window. Number boxes must not be shown or hidden by ShowWindow alone, so code here goes through
// this function.
void Show(HWND dialog, int id, bool show) {
    const int how = show ? SW_SHOW : SW_HIDE;
    if (!NumboxShow(dialog, id, how)) ShowWindow(GetDlgItem(dialog, id), how);
}

void Enable(HWND dialog, int id, bool enable) {
    if (!NumboxEnable(dialog, id, enable)) EnableWindow(GetDlgItem(dialog, id), enable);
}

// Text beyond 255 characters is cut; a missing item gives an empty string.
std::string Text(HWND dialog, int id) {
    char text[256] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The target must be a full TXR_NAME_SIZE buffer and must not overlap the source. Longer names are
// cut and the result is still terminated.
void CopyName(char *to, const char *from) { std::snprintf(to, TXR_NAME_SIZE, "%s", from); }

int Ask(HWND owner, UINT id, UINT style, const char *argument = nullptr) {
    return FillMessageBox(owner, id, IDS_TXR_CAPTION, style, argument);
}

/* The slot of a definition, or -1 when it is not shown. */
int SlotOf(const TextureParamDef &def) {
    // Two columns of six rows: row 2 in column 1 gives 2 + 6 * 1 = slot 8, and the last slot is 5
    // + 6 = 11. A definition outside this grid keeps its values in the spec but gets no controls.
    if (!def.present || def.row > 5 || def.column > 1) return -1;
    return def.row + 6 * def.column;
}

bool IsStylesLibrary(const TextureDialogRecord *r) { return r->spec.library[0] == '\0'; }

// Only marks the areas as needing paint, without erasing. The texture is drawn when WM_PAINT
// reaches PreviewProc, which Command forces with UpdateWindow at the end of an action.
void RepaintPreview(HWND dialog, TextureDialogRecord *r) {
    InvalidateRect(dialog, &r->previewRect, FALSE);
    if (HWND preview = GetDlgItem(dialog, TXD_PREVIEW)) InvalidateRect(preview, nullptr, FALSE);
}

/* Calls visit(n, def, slot) for each definition shown in a slot, the dialog marked as
 * updating its own controls meanwhile. */
template <class Visit> void ForEachShownParam(TextureDialogRecord *r, Visit visit) {
    // While this is set, Command does not mark the dialog as edited, so values written by the code
    // don't count as typed ones. The flag is a plain switch and not a counter: a visit that
    // started another such loop would clear it too early.
    r->updating = 1;
    for (int n = 0; n < r->spec.paramCount && n < kSlots; ++n) {
        const TextureParamDef &def = r->definitions[n];
        const int s = SlotOf(def);
        if (s >= 0) visit(n, def, s);
    }
    r->updating = 0;
}

/* Shows the values of the definitions in their controls. */
void ShowValues(HWND dialog, TextureDialogRecord *r) {
    ForEachShownParam(r, [&](int n, const TextureParamDef &def, int s) {
        if (def.kind == TXR_NUM) {
            NumboxSetValue(dialog, TXD_NUMBER + s, r->spec.params[n][0], UNIT_PLAIN);
        } else {
            // A colour uses the definition's whole set of values, where a number uses just the
            // first. The converted colour stays in r->colours[s], from which ReadControls later
            // turns it back into values.
            TxrValuesToColor(r->context, &def, r->spec.params[n], &r->colours[s]);
            ClrPickerSetColor(dialog, TXD_PICKER + s, &r->colours[s]);
        }
    });
}

/* Reads the number boxes and colour pickers into the spec; a number out of its range
 * is replaced by the limit in the spec and in the box. */
void ReadControls(HWND dialog, TextureDialogRecord *r) {
    ForEachShownParam(r, [&](int n, const TextureParamDef &def, int s) {
        if (def.kind == TXR_NUM) {
            const double value = NumboxGetValue(dialog, TXD_NUMBER + s, UNIT_PLAIN);
            // The first clamp keeps the rounding within a 32-bit long; the second applies the
            // definition's range. With a range of 0 to 255, an entry of 300.4 rounds to 300 and is
            // stored and shown as 255.
            const long rounded = std::lround(std::clamp(value, -1e9, 1e9));
            const int16_t v = static_cast<int16_t>(std::clamp<long>(rounded, def.min, def.max));
            r->spec.params[n][0] = v;
            NumboxSetValue(dialog, TXD_NUMBER + s, v, UNIT_PLAIN);
        } else {
            TxrColorToValues(r->context, &def, &r->colours[s], r->spec.params[n]);
        }
    });
}

// Draws new values for the shown definitions whose toggle is on and leaves the others as they are.
// The sequence depends on the seed alone, so the same seed and definitions give the same values.
// The drawn values are added to the seed, which moves the next press on to another sequence.
void Randomize(HWND dialog, TextureDialogRecord *r) {
    ModuleState &m = M();
    std::srand(m.seed);
    for (int n = 0; n < r->spec.paramCount && n < kSlots; ++n) {
        const TextureParamDef &def = r->definitions[n];
        if (SlotOf(def) < 0 || !def.randomize) continue;
        // Both limits can be drawn: for 10 to 20 the span is 11, the remainder runs from 0 to 10
        // and the value from 10 to 20.
        const int span = def.max - def.min + 1;
        // Values are filled from the last to the first, at most four. Changing this order would
        // give the same seed a different result.
        for (int i = std::min<int>(def.valueCount, 4) - 1; i >= 0; --i) {
            const int v = def.min + std::rand() % span;
            r->spec.params[n][i] = static_cast<int16_t>(v);
            m.seed += static_cast<uint32_t>(v);
        }
    }
    ShowValues(dialog, r);
}

// Works on a copy of the spec with library and texture cleared, so that TxrResolve fills in the
// name for the label while the dialog's own selection stays untouched.
void SetStyleLabel(HWND dialog, const TextureDialogRecord *r) {
    TextureSpec styles = r->spec;
    styles.library[0] = '\0';
    styles.texture[0] = '\0';
    TxrResolve(&styles);
    std::string label = kStylePrefix;
    label += styles.texture;
    SetDlgItemTextA(dialog, TXD_STYLE_LABEL, label.c_str());
}

// Makes spec.texture the selected row, loads its definitions and rearranges the slot controls to
// match. `fromFiles` is true when the user has picked another texture and false when the values
// already in the spec are to be shown, as on opening. The texture list must already hold the rows
// of spec.library.
void SelectTexture(HWND dialog, TextureDialogRecord *r, bool fromFiles) {
    HWND list = GetDlgItem(dialog, TXD_TEXTURES);
    LRESULT at = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(r->spec.texture));
    // The name is not in the list, so the first row takes its place. The parameter values in the
    // spec belonged to the other texture, hence the forced load from the files.
    if (at < 0) {
        at = 0;
        char name[256] = "";
        if (SendMessageA(list, LB_GETTEXTLEN, 0, 0) < static_cast<LRESULT>(sizeof name))
            SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(name));
        CopyName(r->spec.texture, name);
        fromFiles = true;
    }
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    const bool options = r->tileFileMode == 0;
    for (int id : {TXD_SAVE_AS, TXD_DELETE, TXD_HELP, TXD_PREVIEW_BUTTON, TXD_STYLE_LABEL, TXD_PARAMS_LABEL})
        Show(dialog, id, true);
    Show(dialog, TXD_OPTIONS, options);
    // A failed load disables these buttons at the end of this function, so a later successful one
    // has to enable them again.
    for (int id : std::initializer_list<int>{IDOK, TXD_SAVE_AS, TXD_PREVIEW_BUTTON, TXD_HELP}) Enable(dialog, id, true);
    Enable(dialog, TXD_OPTIONS, options);
    Enable(dialog, TXD_DELETE, !IsStylesLibrary(r));
    if (IsStylesLibrary(r)) {
        // In the styles library a row's item data is the key from which the style is looked up. It
        // has to be set before TxrLoadParams, which works from the spec. A negative answer, such
        // as LB_ERR from an empty list, leaves the style as it was.
        const LRESULT key = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0);
        if (key >= 0) TxrStylesLibraryStyle(static_cast<int>(key), r->spec.style);
    }
    const bool loaded = TxrLoadParams(&r->spec, fromFiles ? 1 : 0, r->definitions) != 0;
    bool used[kSlots] = {};
    r->updating = 1;
    if (loaded) {
        SetStyleLabel(dialog, r);
        for (int n = 0; n < r->spec.paramCount && n < kSlots; ++n) {
            const TextureParamDef &def = r->definitions[n];
            const int s = SlotOf(def);
            if (s < 0) continue;
            used[s] = true;
            // A slot holds either a number or a colour. The other kind's controls are hidden
            // first, because the previous texture may have used the same slot differently.
            if (def.kind == TXR_NUM) {
                Show(dialog, TXD_COLOUR_LABEL + s, false);
                Show(dialog, TXD_PICKER + s, false);
                SetDlgItemTextA(dialog, TXD_NUMBER_LABEL + s, def.label);
                NumboxSetup(dialog, TXD_NUMBER + s, def.min, def.max, r->spec.params[n][0], nullptr, UNIT_PLAIN, 0, 1,
                            UNIT_PLAIN);
                Show(dialog, TXD_NUMBER_LABEL + s, true);
                Show(dialog, TXD_NUMBER + s, true);
            } else {
                Show(dialog, TXD_NUMBER + s, false);
                Show(dialog, TXD_NUMBER_LABEL + s, false);
                TxrValuesToColor(r->context, &def, r->spec.params[n], &r->colours[s]);
                SetDlgItemTextA(dialog, TXD_COLOUR_LABEL + s, def.label);
                Show(dialog, TXD_COLOUR_LABEL + s, true);
                Show(dialog, TXD_PICKER + s, true);
                ClrPickerSetColor(dialog, TXD_PICKER + s, &r->colours[s]);
            }
            Show(dialog, TXD_TOGGLE + s, true);
            InvalidateRect(GetDlgItem(dialog, TXD_TOGGLE + s), nullptr, FALSE);
        }
    }
    // Slots the new texture does not use still show the previous texture's controls. After a
    // failed load no slot is used, so the whole grid is hidden.
    for (int s = 0; s < kSlots; ++s) {
        if (used[s]) continue;
        for (int id : {TXD_TOGGLE, TXD_COLOUR_LABEL, TXD_PICKER, TXD_NUMBER, TXD_NUMBER_LABEL}) Show(dialog, id + s, false);
    }
    r->updating = 0;
    // The controls now agree with the spec, so the next press of the preview button draws random
    // values instead of reading the boxes.
    r->edited = 0;
    if (!loaded) {
        SetDlgItemTextA(dialog, TXD_STYLE_LABEL, "");
        for (int id : std::initializer_list<int>{IDOK, TXD_HELP, TXD_SAVE_AS, TXD_DELETE, TXD_OPTIONS, TXD_PREVIEW_BUTTON})
            Enable(dialog, id, false);
    }
    RepaintPreview(dialog, r);
}

// Refills both boxes, then hands over to SelectTexture. With `libraryChanged` the texture name in
// the spec belongs to the former library, so it is replaced by the one last used in the new
// library, or by that library's first texture when none is recorded.
void FillDialog(HWND dialog, TextureDialogRecord *r, bool fromFiles, bool libraryChanged) {
    HWND libraries = GetDlgItem(dialog, TXD_LIBRARIES);
    r->libraryCount = TxrFillLibraryBox(libraries, 0);
    LRESULT at = SendMessageA(libraries, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                              reinterpret_cast<LPARAM>(TxrLibraryOrStyles(r->spec.library)));
    // A library missing from the box gives way to the first row. The row's text goes through
    // TxrLibraryFieldName because the spec marks the styles library by an empty field, not by its
    // displayed name.
    if (at < 0 && r->spec.library[0] != '\0') {
        at = 0;
        char name[256] = "";
        if (SendMessageA(libraries, CB_GETLBTEXTLEN, 0, 0) < static_cast<LRESULT>(sizeof name))
            SendMessageA(libraries, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(name));
        CopyName(r->spec.library, TxrLibraryFieldName(name));
    }
    SendMessageA(libraries, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    r->textureCount = TxrFillTextureBox(r->spec.library, GetDlgItem(dialog, TXD_TEXTURES), 1);
    if (libraryChanged) {
        char name[TXR_NAME_SIZE];
        TxrGetLibraryLastUsed(TxrLibraryOrStyles(r->spec.library), name);
        if (name[0] == '\0') {
            // TxrSelectByIndex changes the spec it is given, so it gets a copy and only the
            // texture name is taken over.
            TextureSpec first = r->spec;
            if (TxrSelectByIndex(&first, 0)) CopyName(name, first.texture);
        }
        CopyName(r->spec.texture, name);
    }
    SelectTexture(dialog, r, fromFiles);
}

// Stands in for the preview control's own window procedure. Painting draws the texture from the
// working spec, so values still waiting in the controls do not appear until ReadControls has
// stored them; other messages go on to the previous procedure kept in the record.
LRESULT CALLBACK PreviewProc(HWND item, UINT message, WPARAM w, LPARAM l) {
    TextureDialogRecord *r = Record(GetParent(item));
    if (r == nullptr) return DefWindowProcA(item, message, w, l);
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(item, &ps);
        RECT rect;
        GetClientRect(item, &rect);
        TxrDrawTexture(r->context, dc, &rect, &r->spec, TXR_PREVIEW_SIZE, TXR_PREVIEW_SIZE);
        EndPaint(item, &ps);
        return 0;
    }
    return CallWindowProcA(r->previousPreviewProc, item, message, w, l);
}

/* ---- Options ---- */

void ShowMemory(HWND dialog, unsigned width) {
    // Three bytes for each pixel of a square tile: 257 * 257 * 3 = 198147. The product is formed
    // in 64 bits because width 65535 gives 12884508675, too large for 32.
    std::string number = std::to_string(static_cast<unsigned long long>(width) * width * 3);
    char digits[64];
    std::snprintf(digits, sizeof digits, "%s", number.c_str());
    StrAddThousandsSeparators(digits, sizeof digits);
    char text[256];
    // The resource string serves as the format, so its translations must keep exactly one %s for
    // the number.
    std::snprintf(text, sizeof text, LoadStr(IDS_TXR_TILE_MEMORY), digits);
    SetDlgItemTextA(dialog, TXO_MEMORY, text);
}

void ShowChoice(HWND dialog, int id, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    LRESULT at = SendDlgItemMessageA(dialog, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    // A value outside the presets is added as a row of its own: a resolution of 150 is not among
    // the listed ones, so it is appended and then selected.
    if (at < 0) at = SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

/* The box's number, or -1 when its text is not a number in range. */
long ChoiceValue(HWND dialog, int id, bool selection) {
    char text[64] = "";
    // On CBN_SELCHANGE the edit field still holds the old text, so the value is taken from the
    // newly selected row. In the other cases the edit text is current.
    if (selection) {
        const LRESULT at = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
        if (at >= 0 && SendDlgItemMessageA(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0) < 60)
            SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    } else {
        GetDlgItemTextA(dialog, id, text, sizeof text);
    }
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // strtol stops at the first character that is no digit, so "120x" counts as 120, while text
    // without a leading number is refused here.
    if (end == text) return -1;
    // Resolution runs from 1 to 10000 and tile width from 33 to 65535. Both upper limits fit in 16
    // bits, which lets OptionsProc narrow the results without loss.
    const long low = id == TXO_RESOLUTION ? 1 : 33, high = id == TXO_RESOLUTION ? 10000 : 65535;
    return v >= low && v <= high ? v : -1;
}

// The texture dialogs' font and 3-D look, and their title.
void DressDialog(HWND dialog, UINT titleId) {
    UiApplyDialogFont(dialog, UtilGetResourceModule(), CfgGet3DLook());
    SetWindowTextA(dialog, LoadStr(titleId));
}

// What Options and Save As answer alike: the owner's "closed" notice, help, the
// tests' shown hook and the 3-D look.
INT_PTR SmallDialogMessage(HWND dialog, UINT message, WPARAM w, LPARAM l, UINT helpId, int templateId) {
    INT_PTR answer = FALSE;
    if (FillDialogCommonMessage(message, w, l, helpId, &answer)) return answer;
    switch (message) {
        // The small dialog is owned by the texture dialog, so Notify is given that one and the
        // notice reaches the texture dialog's owner, the same window that hears of its opening.
        case WM_DESTROY: Notify(GetWindow(dialog, GW_OWNER), dialog, 0); return FALSE;
        case kShownMessage:
            if (M().hook != nullptr) M().hook(dialog, templateId);
            return TRUE;
        default: return FALSE;
    }
}

// Edits resolution and tile width directly in the texture dialog's record, but writes them on OK
// alone, so Cancel needs no undoing. Each change of a box updates its valid flag, and both flags
// together decide whether OK can be pressed.
INT_PTR CALLBACK OptionsProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    ModuleState &m = M();
    switch (message) {
        case WM_INITDIALOG: {
            m.options = reinterpret_cast<TextureDialogRecord *>(l);
            DressDialog(dialog, IDS_TXR_OPTIONS_TITLE);
            SendDlgItemMessageA(dialog, TXO_RESOLUTION, CB_LIMITTEXT, 5, 0);
            SendDlgItemMessageA(dialog, TXO_TILE_WIDTH, CB_LIMITTEXT, 5, 0);
            for (const char *t : {"75", "100", "120", "160", "200", "240", "266", "300", "400"})
                SendDlgItemMessageA(dialog, TXO_RESOLUTION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
            for (const char *t : {"65", "129", "257", "513", "1025", "2049"})
                SendDlgItemMessageA(dialog, TXO_TILE_WIDTH, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
            ShowChoice(dialog, TXO_RESOLUTION, m.options->spec.resolution);
            ShowChoice(dialog, TXO_TILE_WIDTH, m.options->spec.maxTileWidth);
            ShowMemory(dialog, m.options->spec.maxTileWidth);
            m.resolutionValid = m.tileWidthValid = 1;
            WinCenterOnParent(dialog);
            if (m.hook != nullptr) PostMessageA(dialog, kShownMessage, 0, 0);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(w), code = HIWORD(w);
            if ((id == TXO_RESOLUTION || id == TXO_TILE_WIDTH) && (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) {
                const long v = ChoiceValue(dialog, id, code == CBN_SELCHANGE);
                if (id == TXO_RESOLUTION) {
                    m.resolutionValid = v > 0;
                } else {
                    m.tileWidthValid = v > 0;
                    // The memory line follows valid widths only; while an unfinished number such
                    // as "2" is typed, the last valid figure stays.
                    if (v > 0) ShowMemory(dialog, static_cast<unsigned>(v));
                }
                EnableWindow(GetDlgItem(dialog, IDOK), m.resolutionValid && m.tileWidthValid);
            } else if (id == TXO_DEFAULTS) {
                SetDlgItemTextA(dialog, TXO_RESOLUTION, "120");
                SetDlgItemTextA(dialog, TXO_TILE_WIDTH, "257");
                // Both default texts lie within the ranges of ChoiceValue, so the flags are set
                // without reading the boxes back.
                m.resolutionValid = m.tileWidthValid = 1;
                ShowMemory(dialog, 257);
                EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
            } else if (id == IDOK) {
                const long resolution = ChoiceValue(dialog, TXO_RESOLUTION, false);
                const long width = ChoiceValue(dialog, TXO_TILE_WIDTH, false);
                if (resolution <= 0 || width <= 0) return TRUE;
                m.options->spec.resolution = static_cast<uint16_t>(resolution);
                m.options->spec.maxTileWidth = static_cast<uint16_t>(width);
                EndDialog(dialog, 1);
            } else if (id == IDCANCEL) {
                EndDialog(dialog, 2);
            }
            return TRUE;
        }
        default: return SmallDialogMessage(dialog, message, w, l, IDH_TXR_OPTIONS, IDD_TXR_OPTIONS);
    }
}

/* ---- Save As ---- */

INT_PTR CALLBACK SaveAsProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    ModuleState &m = M();
    switch (message) {
        case WM_INITDIALOG: {
            m.saveAs = reinterpret_cast<TextureDialogRecord *>(l);
            DressDialog(dialog, IDS_TXR_SAVE_TITLE);
            HWND libraries = GetDlgItem(dialog, TXS_LIBRARY);
            SendMessageA(libraries, CB_LIMITTEXT, TXR_NAME_SIZE - 1, 0);
            SendDlgItemMessageA(dialog, TXS_NAME, EM_LIMITTEXT, TXR_NAME_SIZE - 1, 0);
            TxrFillLibraryBox(libraries, 0);
            const char *current = TxrLibraryOrStyles(m.saveAs->saveLibrary);
            const LRESULT at = SendMessageA(libraries, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(current));
            // A library that is not listed is shown as plain text, just as the user may type the
            // name of a new one.
            if (at >= 0) SendMessageA(libraries, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
            else SetWindowTextA(libraries, current);
            SetDlgItemTextA(dialog, TXS_NAME, m.saveAs->saveTexture);
            EnableWindow(GetDlgItem(dialog, IDOK), m.saveAs->saveTexture[0] != '\0');
            WinCenterOnParent(dialog);
            if (m.hook != nullptr) PostMessageA(dialog, kShownMessage, 0, 0);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(w);
            if (id == TXS_NAME && HIWORD(w) == EN_CHANGE) {
                EnableWindow(GetDlgItem(dialog, IDOK), GetWindowTextLengthA(GetDlgItem(dialog, TXS_NAME)) > 0);
            } else if (id == IDOK) {
                const std::string library = Text(dialog, TXS_LIBRARY), name = Text(dialog, TXS_NAME);
                if (library.empty() || name.empty()) return TRUE;
                // Nothing may be saved into the styles library. The comparison ignores case, so
                // another spelling of its name is refused as well.
                if (lstrcmpiA(library.c_str(), TxrStylesLibraryName()) == 0) {
                    Ask(dialog, IDS_TXR_STYLES_REFUSED, MB_OK | MB_ICONEXCLAMATION);
                    return TRUE;
                }
                // The names are cut to the record's size before the existence test, so that the
                // question about replacing concerns the very name that will be saved.
                char lib[TXR_NAME_SIZE], tex[TXR_NAME_SIZE];
                CopyName(lib, library.c_str());
                CopyName(tex, name.c_str());
                if (TxrTextureExists(lib, tex) && Ask(dialog, IDS_TXR_REPLACE_ASK, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
                    return TRUE;
                CopyName(m.saveAs->saveLibrary, lib);
                CopyName(m.saveAs->saveTexture, tex);
                EndDialog(dialog, 1);
            } else if (id == IDCANCEL) {
                EndDialog(dialog, 2);
            }
            return TRUE;
        }
        default: return SmallDialogMessage(dialog, message, w, l, IDH_TXR_SAVE, IDD_TXR_SAVE);
    }
}

// Saves the current values under the names chosen in the Save As dialog and makes that texture the
// selected one. A missing library is created first, then the texture list is refilled for the
// target library, and only then is the texture's row looked up, since the earlier rows belong to
// the old library.
void SaveAs(HWND dialog, TextureDialogRecord *r) {
    if (r->textureCount <= 0) return;
    CopyName(r->saveLibrary, r->spec.library);
    CopyName(r->saveTexture, r->spec.texture);
    Notify(dialog, dialog, TXD_NOTICE_SAVE_AS);
    const INT_PTR answer = DialogBoxParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_TXR_SAVE), dialog, SaveAsProc,
                                           reinterpret_cast<LPARAM>(r));
    M().saveAs = nullptr;
    if (answer != 1) return;
    ReadControls(dialog, r);
    // Taken after the controls are read: a failed save brings back the old library and texture
    // names but keeps the values the user had set.
    const TextureSpec kept = r->spec;
    FillWaitCursor wait;
    bool ok = true;
    HWND libraries = GetDlgItem(dialog, TXD_LIBRARIES);
    HWND list = GetDlgItem(dialog, TXD_TEXTURES);
    if (lstrcmpiA(r->saveLibrary, TxrLibraryOrStyles(r->spec.library)) != 0) {
        LRESULT at = SendMessageA(libraries, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(r->saveLibrary));
        if (at < 0) {
            ok = TxrAddLibrary(r->saveLibrary, r->saveTexture) != 0;
            at = SendMessageA(libraries, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r->saveLibrary));
            ++r->libraryCount;
        }
        SendMessageA(libraries, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        r->textureCount = TxrFillTextureBox(r->saveLibrary, list, 1);
        CopyName(r->spec.library, TxrLibraryFieldName(r->saveLibrary));
    }
    CopyName(r->spec.texture, r->saveTexture);
    LRESULT item = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(r->saveTexture));
    if (ok && item < 0) {
        // The new row must be in the list before TxrWriteTextureKeys runs, because that call is
        // given the list itself. Replacing an existing texture leaves the rows alone and needs no
        // new keys.
        item = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r->saveTexture));
        ++r->textureCount;
        ok = TxrWriteTexture(&r->spec, r->definitions) && TxrWriteTextureKeys(r->spec.library, list);
    } else if (ok) {
        ok = TxrWriteTexture(&r->spec, r->definitions) != 0;
    }
    if (ok) {
        Enable(dialog, TXD_DELETE, true);
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
        return;
    }
    TxrDeleteTexture(r->saveLibrary, r->saveTexture);
    r->spec = kept;
    // The boxes and counts may already show the new library, so they are built again from the
    // restored spec. Passing false keeps the parameter values in hand.
    FillDialog(dialog, r, false, false);
    Ask(dialog, IDS_TXR_SAVE_FAILED, MB_OK | MB_ICONEXCLAMATION);
}

// Removes the selected texture after a question, then selects a neighbour. The styles library is
// left alone here too, besides its disabled button.
void Delete(HWND dialog, TextureDialogRecord *r) {
    if (r->textureCount <= 0 || IsStylesLibrary(r)) return;
    if (Ask(dialog, IDS_TXR_DELETE_ASK, MB_OKCANCEL | MB_ICONQUESTION, r->spec.texture) != IDOK) return;
    FillWaitCursor wait;
    HWND list = GetDlgItem(dialog, TXD_TEXTURES);
    LRESULT at = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(r->spec.texture));
    if (at >= 0) SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
    TxrDeleteTexture(r->spec.library, r->spec.texture);
    r->textureCount = static_cast<int32_t>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    if (r->textureCount > 0) {
        if (at < 0) at = 0;
        // After the removal the same index holds the following texture. If the last of five rows
        // (index 4) went, four remain and the selection moves to index 3.
        if (at >= r->textureCount) at = r->textureCount - 1;
        char name[256] = "";
        if (SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0) < static_cast<LRESULT>(sizeof name))
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(name));
        CopyName(r->spec.texture, name);
        SelectTexture(dialog, r, true);
        return;
    }
    // The library has no textures left, so TxrResolve gets to settle on another selection before
    // both boxes are filled again.
    TxrResolve(&r->spec);
    FillDialog(dialog, r, true, false);
}

// Does nothing in tile-file mode, where SelectTexture also hides and disables the button. The
// answer of the dialog is not needed, since OptionsProc has already written accepted values into
// the record.
void Options(HWND dialog, TextureDialogRecord *r) {
    if (r->textureCount <= 0 || r->tileFileMode) return;
    DialogBoxParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_TXR_OPTIONS), dialog, OptionsProc,
                    reinterpret_cast<LPARAM>(r));
    M().options = nullptr;
}

/* ---- The texture dialog ---- */

BOOL Open(HWND dialog, const TextureDialogRecord *start) {
    auto *r = static_cast<TextureDialogRecord *>(WinAllocData(dialog, sizeof(TextureDialogRecord)));
    if (r == nullptr) {
        EndDialog(dialog, 0);
        return FALSE;
    }
    *r = *start;
    r->dialog = dialog;
    r->edited = 0;
    // The product passes through a 64-bit integer because it exceeds 32 bits: 1700000000 seconds
    // gives 5340707511, which is cut to 1045740215. A direct conversion from double would be
    // undefined for such a value.
    M().seed = static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(std::time(nullptr)) * 3.141592654));
    DressDialog(dialog, IDS_TXR_CAPTION);
    for (int s = 0; s < kSlots; ++s) NumboxInitialize(dialog, TXD_NUMBER + s, 0x30, TXD_NUMBER_LABEL + s, 0, 0, nullptr);
    if (HWND preview = GetDlgItem(dialog, TXD_PREVIEW)) {
        r->previousPreviewProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(preview, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PreviewProc)));
        WinGetDlgItemRect(dialog, TXD_PREVIEW, &r->previewRect);
    }
    TextureSpec &spec = r->spec;
    // Values outside the ranges that Options accepts are replaced by the same 120 and 257 that its
    // defaults button sets.
    if (spec.resolution == 0 || spec.resolution > 10000) spec.resolution = 120;
    if (spec.maxTileWidth < 33) spec.maxTileWidth = 257;
    TxrResolve(&spec);
    FillDialog(dialog, r, false, false);
    // FillDialog has already computed the colours of the used slots, so the pickers start with the
    // right ones.
    if (r->context != nullptr)
        for (int s = 0; s < kSlots; ++s) ClrPickerCreate(r->context, dialog, TXD_PICKER + s, &r->colours[s], 0, 1);
    Notify(dialog, dialog, TXD_NOTICE_OPEN);
    WinCenterOnParent(dialog);
    if (M().hook != nullptr) PostMessageA(dialog, kShownMessage, 0, 0);
    return TRUE;
}

// The owner is told even when there is no record. The preview gets its own window procedure back
// before the data is freed, since PreviewProc reads that procedure from the record.
void Close(HWND dialog) {
    TextureDialogRecord *r = Record(dialog);
    Notify(dialog, dialog, 0);
    if (r == nullptr) return;
    for (int s = 0; s < kSlots; ++s) ClrPickerDestroy(dialog, TXD_PICKER + s);
    HWND preview = GetDlgItem(dialog, TXD_PREVIEW);
    if (preview != nullptr && r->previousPreviewProc != nullptr)
        SetWindowLongPtrA(preview, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(r->previousPreviewProc));
    WinFreeData(dialog);
}

void DrawButton(TextureDialogRecord *r, const DRAWITEMSTRUCT *item) {
    uint32_t flags = (item->itemState & ODS_SELECTED) ? UI3D_PRESSED : 0;
    if (item->itemState & ODS_DISABLED) flags |= UI3D_DISABLED;
    const RECT rect = item->rcItem;
    const int id = static_cast<int>(item->CtlID);
    if (id >= TXD_TOGGLE && id < TXD_TOGGLE + kSlots) {
        bool on = false;
        // The button knows only its slot, so the definitions are searched for the one shown there.
        // A toggle that is on means the value takes part in Randomize, and it is drawn pressed.
        for (int n = 0; n < r->spec.paramCount && n < kSlots; ++n)
            if (SlotOf(r->definitions[n]) == id - TXD_TOGGLE) on = r->definitions[n].randomize != 0;
        Ui3DDrawBitmapButton(r->bitmapSet, item->hDC, &rect, IDB_TXR_TOGGLE, on ? 13 : 0, 0, 13, 13,
                             flags | (on ? UI3D_PRESSED : 0));
    } else if (id == TXD_SAVE_AS || id == TXD_DELETE) {
        Ui3DDrawBitmapButton(r->bitmapSet, item->hDC, &rect, IDB_TXR_BUTTONS, id == TXD_SAVE_AS ? 0 : 12, 0, 12, 12,
                             flags);
    }
}

/* The text of the item selected in a list or combo box (the messages name the box's
 * kind); left empty without a selection or when the text does not fit. */
void SelectedItemText(HWND dialog, int item, UINT current, UINT length, UINT text, char *name, size_t size) {
    const LRESULT at = SendDlgItemMessageA(dialog, item, current, 0, 0);
    // The length comes without the terminating zero, so it must be strictly below the size: a
    // 256-byte buffer takes at most 255 characters. The caller has to pass a buffer already
    // holding an empty string.
    if (at >= 0 && SendDlgItemMessageA(dialog, item, length, static_cast<WPARAM>(at), 0) < static_cast<LRESULT>(size))
        SendDlgItemMessageA(dialog, item, text, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(name));
}

// Changes in number boxes, pickers and toggles are only noted and return early. What remains is
// filtered down to real selections and clicks, and runs between TxrBeginAction and
// TxrReportPending.
void Command(HWND dialog, TextureDialogRecord *r, WPARAM w, LPARAM l) {
    const int id = LOWORD(w), code = HIWORD(w);
    if (id >= TXD_NUMBER && id < TXD_NUMBER + kSlots) {
        if (!r->updating) r->edited = 1;
        return;
    }
    if (id >= TXD_PICKER && id < TXD_PICKER + kSlots) {
        if (ClrPickerCommand(r->context, dialog, w, l, LoadStr(IDS_TXR_CAPTION), &r->colours[id - TXD_PICKER], nullptr,
                             IDH_TXR_EDIT) &&
            !r->updating)
            r->edited = 1;
        return;
    }
    if (id >= TXD_TOGGLE && id < TXD_TOGGLE + kSlots) {
        // Flips the flag in the loaded definition without touching the value or `edited`. The new
        // state matters to the next Randomize and is passed on to TxrWriteTexture by Save As.
        for (int n = 0; n < r->spec.paramCount && n < kSlots; ++n)
            if (SlotOf(r->definitions[n]) == id - TXD_TOGGLE) r->definitions[n].randomize = !r->definitions[n].randomize;
        InvalidateRect(GetDlgItem(dialog, id), nullptr, FALSE);
        return;
    }
    // Focus and other list notifications are no user action: reporting on them would show a
    // failure met while painting as soon as the focus moves.
    if (id == TXD_LIBRARIES ? code != CBN_SELCHANGE : id == TXD_TEXTURES ? code != LBN_SELCHANGE : code != BN_CLICKED)
        return;
    // Every other command is one user action: an engine failure is shown once for it.
    TxrBeginAction();
    switch (id) {
        case IDOK:
            if (r->textureCount > 0) {
                // The controls are read before EndDialog because TxrEditDialog's procedure copies
                // the spec as soon as this command returns.
                ReadControls(dialog, r);
                if (!IsStylesLibrary(r)) TxrWriteTextureKeys(r->spec.library, GetDlgItem(dialog, TXD_TEXTURES));
            }
            TxrFlush();
            EndDialog(dialog, 1);
            return;
        case IDCANCEL: EndDialog(dialog, 2); return;
        case TXD_LIBRARIES:
            if (code == CBN_SELCHANGE && r->libraryCount > 0) {
                char name[256] = "";
                SelectedItemText(dialog, TXD_LIBRARIES, CB_GETCURSEL, CB_GETLBTEXTLEN, CB_GETLBTEXT, name, sizeof name);
                CopyName(r->spec.library, TxrLibraryFieldName(name));
                FillDialog(dialog, r, true, true);
            }
            break;
        case TXD_TEXTURES:
            if (code == LBN_SELCHANGE && r->textureCount > 0) {
                char name[256] = "";
                SelectedItemText(dialog, TXD_TEXTURES, LB_GETCURSEL, LB_GETTEXTLEN, LB_GETTEXT, name, sizeof name);
                CopyName(r->spec.texture, name);
                SelectTexture(dialog, r, true);
            }
            break;
        case TXD_PREVIEW_BUTTON:
            if (r->textureCount > 0) {
                FillWaitCursor wait;
                // Typed or picked changes are shown as they are; with no change since the last
                // preview, the button draws random values instead. Clearing the flag afterwards
                // means that a second press randomizes.
                if (r->edited) ReadControls(dialog, r);
                else Randomize(dialog, r);
                r->edited = 0;
                RepaintPreview(dialog, r);
            }
            break;
        case TXD_HELP:
            HelpShowAppContext(dialog, IDH_TXR_EDIT);
            break;
        case TXD_SAVE_AS: SaveAs(dialog, r); break;
        case TXD_DELETE: Delete(dialog, r); break;
        case TXD_OPTIONS: Options(dialog, r); break;
        default: return;
    }
    // The preview paints now, so that what it met is shown for this action.
    if (HWND preview = GetDlgItem(dialog, TXD_PREVIEW)) UpdateWindow(preview);
    TxrReportPending();
}

// WM_INITDIALOG comes first because it creates the record the rest depends on. Messages that
// Windows sends before it find no record and are passed to FillDialogWithoutRecord.
INT_PTR CALLBACK TextureDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_INITDIALOG) return Open(dialog, reinterpret_cast<const TextureDialogRecord *>(l));
    TextureDialogRecord *r = Record(dialog);
    if (r == nullptr) return FillDialogWithoutRecord(dialog, message, kSource, __LINE__);
    INT_PTR answer = FALSE;
    if (FillDialogCommonMessage(message, w, l, IDH_TXR_EDIT, &answer)) return answer;
    switch (message) {
        case WM_DESTROY: Close(dialog); return FALSE;
        case WM_COMMAND: Command(dialog, r, w, l); return TRUE;
        case WM_DRAWITEM: DrawButton(r, reinterpret_cast<const DRAWITEMSTRUCT *>(l)); return TRUE;
        case kShownMessage:
            if (M().hook != nullptr) M().hook(dialog, IDD_TXR_EDIT);
            return TRUE;
        default: return FALSE;
    }
}

}  // namespace txrdlg
}  // namespace

// Returns the former hook so that a caller can put it back. Null turns the notices off, and the
// dialogs then post no shown message.
TxrDialogShownHook TxrDialogSetShownHook(TxrDialogShownHook hook) {
    const TxrDialogShownHook previous = txrdlg::M().hook;
    txrdlg::M().hook = hook;
    return previous;
}

uint32_t TxrDialogSeed() { return txrdlg::M().seed; }
// Open sets the seed from the clock, so a fixed seed has to be set after the dialog has opened,
// for example from the shown hook.
void TxrDialogSetSeed(uint32_t seed) { txrdlg::M().seed = seed; }

// Edits the texture of a fill and returns 1 when it was accepted. In every other case, including a
// fill that is null or of another type, the answer is 0 and the fill stays as it was.
int TxrEditDialog(HWND owner, FillUIContext *context, FillRecord *fill) {
    if (fill == nullptr || fill->type != FILL_TEXTURE) return 0;
    // One message for a missing styles file: the start is retried quietly, and this
    // message names the file it looked for.
    if (!TxrIsReady() && !TxrLibInitQuiet()) {
        const char *wanted = TxrStylesPathWanted();
        txrdlg::Ask(nullptr, IDS_TXR_NO_STYLES, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL,
                    wanted[0] != '\0' ? wanted : TXR_STYLES_FILE);
        return 0;
    }
    EnsureFillDialogResources();
    if (context == nullptr) context = FillLibraryDialogContext();
    auto *start = new TextureDialogRecord{};
    start->spec = fill->texture.description;
    TxrSanitizeSpec(&start->spec);
    if (context != nullptr) {
        start->context = context->colorContext;
        start->tileFileMode = context->tileFileMode != 0;
        start->bitmapSet = context->bitmapSet;
    }
    if (start->context == nullptr) start->context = FillLibraryColorContext();
    // A bitmap set from the caller's context stays the caller's; one made here is released after
    // the dialog has closed.
    const bool ownBitmaps = start->bitmapSet == 0;
    if (ownBitmaps) start->bitmapSet = Ui3DInit(UtilGetResourceModule());
    // The edited spec comes back through the record, read before the window goes.
    static TextureSpec s_result;
    struct Keep {
        static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
            if (message == WM_COMMAND && LOWORD(w) == IDOK) {
                if (TextureDialogRecord *r = txrdlg::Record(dialog)) {
                    // The copy follows the normal handling, which reads the controls into the
                    // spec. The record is still there, since EndDialog only marks the dialog for
                    // closing and the window is destroyed after this procedure returns.
                    const INT_PTR result = txrdlg::TextureDialogProc(dialog, message, w, l);
                    s_result = r->spec;
                    return result;
                }
            }
            return txrdlg::TextureDialogProc(dialog, message, w, l);
        }
    };
    const INT_PTR answer = DialogBoxParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_TXR_EDIT), owner, Keep::Proc,
                                           reinterpret_cast<LPARAM>(start));
    if (ownBitmaps && start->bitmapSet != 0) Ui3DTerm(start->bitmapSet);
    delete start;
    if (answer != 1) return 0;
    fill->texture.description = s_result;
    return 1;
}
