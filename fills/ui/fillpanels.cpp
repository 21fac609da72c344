// The fill panels of the fill page and the texture library dialog.
#include "fills/ui/fillpanels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "graphics/bitmap/bitmap.h"
#include "ui/colour/colourui.h"
#include "fills/ui/fcpattern.h"
#include "fills/ui/filldlgmsg.h"
#include "fills/fills.h"
#include "fills/ui/fillpage.h"
#include "fills/ui/fillsample.h"
#include "fills/ui/fountaindlg.h"
#include "ui/look/look.h"
#include "graphics/geometry/geometry.h"
#include "graphics/colour/colour.h"
#include "fills/ui/patterndlg.h"
#include "resources/resource.h"
#include "fills/ui/txrdlg.h"
#include "base/base.h"
#include "fills/ui/fillsuipriv.h"

// This macro and the matching declaration let IsKindOf and RUNTIME_CLASS recognise the class at
// run time. OnInitDialog uses the same mechanism to test its page before taking the state from it.
IMPLEMENT_DYNAMIC(WFillPanel, WDialog)

namespace {

constexpr int kPickerHelp = 8586;
constexpr int kUniformHelp = 8585;
// Size of one cell in the fountain-kind bitmap strip. DrawKindButton takes cell k from x = 28 * k,
// so the third button (k = 2) starts at x = 56.
constexpr int kKindWidth = 28, kKindHeight = 23;

struct Picker {
    int id;
    UINT title;
};
// This table drives the creation, refresh, title lookup and destruction of the pickers. A new
// picker needs a row here, a branch in PickerColour and a case label in WFillPanel::OnCommand.
const Picker kPickers[] = {
    {FILLPANEL_FOUNTAIN_FIRST, IDS_FILL_FOUNTAIN_COLOUR_TITLE},
    {FILLPANEL_FOUNTAIN_LAST, IDS_FILL_FOUNTAIN_COLOUR_TITLE},
    {FILLPANEL_FOREGROUND, IDS_PAT_FOREGROUND_TITLE},
    {FILLPANEL_BACKGROUND, IDS_PAT_BACKGROUND_TITLE},
};

// The fill colour and screen a picker stands for, null when the current kind has none.
ClrColor *PickerColour(FillRecord &c, int id, HalftoneScreen **screen) {
    *screen = nullptr;
    // The pointers returned here lead into the record itself, so a write through them changes the
    // current fill directly. They are valid only as long as the record keeps its type.
    if (c.type == FILL_FOUNTAIN && (id == FILLPANEL_FOUNTAIN_FIRST || id == FILLPANEL_FOUNTAIN_LAST)) {
        *screen = &c.fountain.screen;
        // The clamp keeps the index inside the stop array whatever the record holds: a count of 0
        // gives index 0, a count of 2 gives 1, and a count above the maximum gives the last slot.
        const int last = std::max(1, std::min<int>(c.fountain.stopCount, static_cast<int>(FOUNTAIN_MAX_STOPS))) - 1;
        return &c.fountain.stops[id == FILLPANEL_FOUNTAIN_FIRST ? 0 : last].color;
    }
    // Both colours of a two-colour fill share one screen, so a screen changed through either
    // picker applies to both.
    if (FillTypeIsTwoColour(c.type) && (id == FILLPANEL_FOREGROUND || id == FILLPANEL_BACKGROUND)) {
        *screen = &c.twoColor.screen;
        return id == FILLPANEL_FOREGROUND ? &c.twoColor.foreground : &c.twoColor.background;
    }
    // A null result is normal: each panel runs through the whole picker table, and the entries
    // that do not suit the current kind end up here.
    return nullptr;
}

// The edit dialogs of the pattern kinds, each on a working copy that owns its own
// references: the state's part changes only when the dialog is confirmed.
int EditPattern(HWND owner, FillUIContext *context, FillRecord &c) {
    FillRecord work;
    std::memset(&work, 0, FILL_SIZE_TWOCOLOR);
    work.type = c.type;
    work.extraWord = c.extraWord;
    // The kind is decided before the dialog runs, because it settles how the copy is made and
    // therefore how it must be released. A vector part owns references and needs the copy and free
    // functions; a two-colour part is copied by plain assignment.
    const bool vector = c.type == FILL_VECTOR;
    if (vector)
        CopyVectorFillPart(&work.tiled, &c.tiled);
    else
        work.twoColor = c.twoColor;
    // On cancel only the vector copy has references to give back. The current fill has not been
    // touched.
    if (!PatternDialogRun(owner, context, &work, 0)) {
        if (vector) FreeVectorFillPart(&work.tiled);
        return 0;
    }
    // The old part gives up its references before the copy is moved in by plain assignment. From
    // then on the record owns what the copy owned, so the copy must not be freed as well.
    if (vector) {
        FreeVectorFillPart(&c.tiled);
        c.tiled = work.tiled;
    } else {
        c.twoColor = work.twoColor;
    }
    // The type is taken back too, so that a type the dialog wrote into the working copy stays in
    // step with the part stored above.
    c.type = work.type;
    return 1;
}

// Edits a copy that holds its own picture reference, so cancel and confirm each drop exactly one
// side. With an unchanged picture the count goes from 1 to 2 for the copy and back to 1 at the end
// in both cases.
int EditFullColour(HWND owner, FillUIContext *context, FillRecord &c) {
    const uint32_t held = c.tiled.picture;
    TiledFill work = c.tiled;
    // An entry without an image is dropped by the dialog: the copy does not carry it.
    const bool visible = held != 0 && FillEntryImage(held) != nullptr;
    // Without this extra reference a release on the copy's behalf would take away the one the
    // current part still relies on.
    if (visible)
        FillAddRefImageEntry(held);
    else
        work.picture = 0;
    // On cancel the copy's reference is released for whichever picture it holds by then; the part
    // in the record keeps its own.
    if (!RunFullColorPatternDialog(owner, context, &work)) {
        if (work.picture != 0) FillReleaseImageEntry(work.picture);
        return 0;
    }
    // The dialog released the copy's reference of a replaced picture; the old part's
    // own reference goes with the old part.
    if (held != 0) FillReleaseImageEntry(held);
    // The copy's reference passes to the record with this assignment, so nothing is released after
    // it.
    c.tiled = work;
    return 1;
}

// Only the description is taken back from the working record. The other members of the current
// texture part keep their values even after a confirmed edit.
int EditTexture(HWND owner, FillUIContext *context, FillRecord &c) {
    FillRecord work;
    std::memset(&work, 0, FILL_SIZE_TEXTURE);
    work.type = FILL_TEXTURE;
    work.texture = c.texture;
    if (!TxrEditDialog(owner, context, &work)) return 0;
    c.texture.description = work.texture.description;
    return 1;
}

// When set, the hook is called with the dialog window once per opening of the library dialog. Null
// means that no message is posted for it.
FillLibraryDialogShownHook g_libraryShown = nullptr;
const UINT kLibraryShownMessage = WM_APP + 0x2E1;

// The dialog works on this copy of the description, so the current fill stays as it was until
// FillTextureLibraryDialog sees a successful answer.
struct LibraryDialogRecord {
    FillDialogState *state;
    TextureSpec description;
};

// The record pointer arrives with WM_INITDIALOG and is kept in DWLP_USER, so it is null for
// messages that come earlier. The dialog ends with 1 only when a texture was loaded from the
// chosen library, otherwise with 0.
INT_PTR CALLBACK LibraryDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    auto *r = reinterpret_cast<LibraryDialogRecord *>(GetWindowLongPtrA(dialog, DWLP_USER));
    INT_PTR common = 0;
    // The shared dialog handling goes first and may answer a message entirely, in which case none
    // of the cases below see it.
    if (FillDialogCommonMessage(message, w, l, IDH_FILL_TEXTURE_LIBRARY, &common)) return common;
    switch (message) {
    case WM_INITDIALOG: {
        r = reinterpret_cast<LibraryDialogRecord *>(l);
        SetWindowLongPtrA(dialog, DWLP_USER, l);
        // With an empty list the selection is cleared, so OK then finds no index and closes the
        // dialog like Cancel.
        if (TxrFillLibraryListBox(&r->description, dialog, FILLPANEL_LIBRARY_LIST) <= 0)
            SendDlgItemMessageA(dialog, FILLPANEL_LIBRARY_LIST, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        // Posted rather than called, so the hook runs from the dialog's message loop after
        // initialisation has returned.
        if (g_libraryShown != nullptr) PostMessageA(dialog, kLibraryShownMessage, 0, 0);
        return TRUE;
    }
    case WM_COMMAND:
        // Controls can send commands before WM_INITDIALOG has stored the record; those are left to
        // the default handling.
        if (r == nullptr) return FALSE;
        switch (LOWORD(w)) {
        case IDOK: {
            const LRESULT index = SendDlgItemMessageA(dialog, FILLPANEL_LIBRARY_LIST, LB_GETCURSEL, 0, 0);
            char text[TXR_NAME_SIZE + 64] = "";
            // LB_GETTEXT takes no buffer size, so the length is checked first. LB_GETTEXTLEN does
            // not count the terminator, which is why a length equal to the buffer size is refused
            // too.
            if (index < 0 || SendDlgItemMessageA(dialog, FILLPANEL_LIBRARY_LIST, LB_GETTEXTLEN, index, 0) >=
                                 static_cast<LRESULT>(sizeof text)) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            SendDlgItemMessageA(dialog, FILLPANEL_LIBRARY_LIST, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
            // The list text is turned into the form the library field stores, and snprintf always
            // terminates it. The field must be set before the load, which takes its library from
            // the description.
            std::snprintf(r->description.library, sizeof r->description.library, "%s", TxrLibraryFieldName(text));
            const int loaded = TxrLoadLastUsed(&r->description);
            EndDialog(dialog, loaded ? 1 : 0);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        case 9:
            HelpShowAppContext(dialog, IDH_FILL_TEXTURE_LIBRARY);
            return TRUE;
        default: return FALSE;
        }
    case WM_CLOSE: EndDialog(dialog, 0); return TRUE;
    default:
        // The hook is tested again because it may have been removed between the post and the
        // arrival of the message.
        if (message == kLibraryShownMessage && g_libraryShown != nullptr) {
            g_libraryShown(dialog);
            return TRUE;
        }
        return FALSE;
    }
}

}  // namespace

// Returns 1 only when the current texture description was replaced. Redrawing the sample and
// marking the page are left to the caller.
int FillTextureLibraryDialog(HWND parent, FillDialogState *state) {
    if (state == nullptr || state->currentFill.type != FILL_TEXTURE) return 0;
    LibraryDialogRecord r;
    r.state = state;
    r.description = state->currentFill.texture.description;
    const INT_PTR answer = DialogBoxParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_FILL_TEXTURE_LIBRARY),
                                           parent, LibraryDialogProc, reinterpret_cast<LPARAM>(&r));
    // Cancel answers 0 and a dialog that could not be created answers -1 or 0, so only the exact
    // value 1 counts as success.
    if (answer != 1) return 0;
    state->currentFill.texture.description = r.description;
    return 1;
}

// Returns the previous hook so that the caller can put it back afterwards; passing null switches
// the notification off.
FillLibraryDialogShownHook FillLibraryDialogSetShownHook(FillLibraryDialogShownHook hook) {
    return std::exchange(g_libraryShown, hook);
}

// ---- The swatch item --------------------------------------------------------------------

BEGIN_MESSAGE_MAP(WFillBlankWnd, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

WFillBlankWnd::~WFillBlankWnd() = default;

// Claims the background as erased, so the control does not wipe the swatch that the panel paints
// over it.
BOOL WFillBlankWnd::OnEraseBkgnd(CDC *) { return TRUE; }

// Empties the update region without drawing. If the region stayed invalid, Windows would keep
// sending WM_PAINT to this control.
void WFillBlankWnd::OnPaint() { ::ValidateRect(m_hWnd, nullptr); }

// ---- The base panel ---------------------------------------------------------------------

WFillPanel::WFillPanel(UINT templateId, WFillPage *page) : WResourceTemplateDialog(templateId, page), m_page(page) {}

WFillPanel::~WFillPanel() = default;

// Creates the panel as a modeless dialog inside the page, so the page window has to exist first.
// The answer is false without a page.
BOOL WFillPanel::CreatePanel() { return m_page != nullptr && Create(m_nIDTemplate, m_page); }

BOOL WFillPanel::OnInitDialog() {
    WDialog::OnInitDialog();
    // The state is borrowed from the page, which must therefore have one before its panels are
    // created. With any other parent m_state is not set here, and the handlers test it before use.
    if (m_page != nullptr && m_page->IsKindOf(RUNTIME_CLASS(WFillPage))) m_state = m_page->State();
    ::SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_state));
    if (ClrUIContext *colours = FillDialogColours(m_state)) {
        for (const Picker &p : kPickers) {
            HalftoneScreen *screen;
            // A picker is requested for each table entry, with a null colour where the current
            // fill kind has none. RefreshPickers supplies the colour once a fitting kind is
            // current.
            ClrPickerCreate(colours, m_hWnd, p.id, PickerColour(m_state->currentFill, p.id, &screen), 0, 1);
        }
    }
    return TRUE;
}

// The base runs first because it fetches the state. The sample control is optional in the
// template, so it is looked up before it is subclassed.
BOOL WSampleFillPanel::OnInitDialog() {
    WFillPanel::OnInitDialog();
    if (::GetDlgItem(m_hWnd, FILL_ITEM_SAMPLE) != nullptr) m_sample.SubclassDlgItem(FILL_ITEM_SAMPLE, this);
    return TRUE;
}

HWND WFillPanel::EditOwner() const {
    // Without an owner the dialog belongs to the sheet the page is on.
    if (m_state != nullptr && m_state->ownerWindow != nullptr) return m_state->ownerWindow;
    return ::GetAncestor(m_hWnd, GA_ROOT);
}

// Sets the flag that the sample is out of date and asks for a repaint, which happens later through
// WM_PAINT. Without a display window only the flag is set.
void WFillPanel::MarkSampleDirty() {
    if (m_state == nullptr) return;
    m_state->sampleDirty = 1;
    if (m_state->displayWindow == nullptr) return;
    // The uniform panel has no sample; its palette item is the one to repaint.
    const int item = m_state->currentFill.type == FILL_UNIFORM ? FILL_ITEM_PALETTE : FILL_ITEM_SAMPLE;
    if (HWND window = ::GetDlgItem(m_hWnd, item)) ::InvalidateRect(window, nullptr, FALSE);
}

// The 0 means that the saved slot takes no additional picture reference, which is meant for the
// case after a reload.
void WFillPanel::SavePart() { SaveFillDialogPart(m_state, 0); }

void WFillPanel::MarkPageModified() {
    if (m_page != nullptr) m_page->MarkModified(TRUE);
}

// Copies the colours of the current fill into the pickers. A picker whose colour does not exist in
// the current kind keeps what it showed before.
void WFillPanel::RefreshPickers() {
    if (m_state == nullptr) return;
    FillRecord &c = m_state->currentFill;
    for (const Picker &p : kPickers) {
        HalftoneScreen *screen;
        if (const ClrColor *colour = PickerColour(c, p.id, &screen)) ClrPickerSetColor(m_hWnd, p.id, colour);
    }
}

void WFillPanel::OnRefresh() {
    MarkSampleDirty();
    RefreshPickers();
}

// Extension point for the derived panels, asked by WindowProc before anything else. TRUE ends the
// message with the value in the result argument; FALSE lets the normal handling go on.
BOOL WFillPanel::OnPanelMessage(UINT, WPARAM, LPARAM, LRESULT *) { return FALSE; }

// Runs the edit dialog of the current kind and returns 1 only when it was confirmed. Each branch
// edits a copy, so cancel leaves the fill alone. Saving the part and refreshing the controls is up
// to the caller.
int WFillPanel::RunEdit() {
    if (m_state == nullptr) return 0;
    FillRecord &c = m_state->currentFill;
    FillUIContext *context = m_state->context;
    switch (c.type) {
    case FILL_UNIFORM: {
        // Colour and screen are edited as a pair of locals and stored together, so a cancelled
        // dialog cannot leave one of them changed.
        ClrColor colour = c.uniform.color;
        HalftoneScreen screen = c.uniform.screen;
        if (CDGEditColor(FillDialogColours(m_state), m_hWnd, LoadStr(IDS_FILL_UNIFORM_TITLE), &colour, &screen,
                         kUniformHelp) != IDOK)
            return 0;
        c.uniform.color = colour;
        c.uniform.screen = screen;
        return 1;
    }
    case FILL_FOUNTAIN: {
        FountainFill work = c.fountain;
        if (!FountainDialogRun(EditOwner(), context, &work)) return 0;
        c.fountain = work;
        return 1;
    }
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2:
    case FILL_VECTOR: return EditPattern(EditOwner(), context, c);
    case FILL_COLORBITMAP: return EditFullColour(EditOwner(), context, c);
    case FILL_TEXTURE: return EditTexture(EditOwner(), context, c);
    default: return 0;
    }
}

// Handles a click on the sample as a choice from the library. FALSE, given while the tile is being
// edited or when nothing was picked, lets the click continue to the default handling.
BOOL WFillPanel::PickFromLibraryGrid(int count) {
    if (m_state == nullptr || m_state->tile.mode != 0) return FALSE;
    if (PickFromLibrary(m_hWnd, FILLPANEL_LIST, FILL_ITEM_SAMPLE, &m_state->currentFill, FillDialogColours(m_state), count,
                        1) < 0)
        return FALSE;
    // The pick writes straight into the current fill, so the page controls are updated and the
    // part is saved for its kind before the page is marked.
    if (m_page != nullptr) m_page->UpdateControls();
    SavePart();
    MarkPageModified();
    return TRUE;
}

BOOL WFillPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (m_state == nullptr) return WDialog::OnCommand(wParam, lParam);
    FillRecord &c = m_state->currentFill;
    // Deleting and importing pattern entries is limited to the two kinds backed by the pattern
    // list. The test uses the pressed type button, not the type in the record.
    const bool library = m_state->currentButton == FILLPAGE_BUTTON_TWO_COLOR ||
                         m_state->currentButton == FILLPAGE_BUTTON_VECTOR;
    switch (id) {
    case FILLPANEL_CMD_PATTERN:
        // The callback receives the live record, not a copy, so whatever it changes takes effect
        // at once.
        if (m_state->patternCommand != nullptr) m_state->patternCommand(&c, 1);
        MarkPageModified();
        return TRUE;
    case FILLPANEL_CMD_DELETE:
        if (library) DeleteLibraryEntry(m_hWnd, HIWORD(wParam), &c, FILLPANEL_LIST);
        MarkPageModified();
        return TRUE;
    case FILLPANEL_CMD_IMPORT:
        if (library && ImportLibraryEntry(m_state, m_hWnd, FILLPANEL_LIST)) {
            if (m_page != nullptr) m_page->UpdateControls();
            MarkSampleDirty();
        }
        MarkPageModified();
        return TRUE;
    case FILLPANEL_CMD_TEXTURE_LIBRARY:
        if (FillTextureLibraryDialog(m_hWnd, m_state)) MarkSampleDirty();
        MarkPageModified();
        return TRUE;
    case FILLPANEL_CMD_TEXTURE_DELETE:
        // Here lParam carries the index of the texture within the current library rather than a
        // control window.
        if (c.type == FILL_TEXTURE) TxrDeleteByIndex(c.texture.description.library, static_cast<int>(lParam));
        MarkPageModified();
        return TRUE;
    case FILLPANEL_FOUNTAIN_FIRST:
    case FILLPANEL_FOUNTAIN_LAST:
    case FILLPANEL_FOREGROUND:
    case FILLPANEL_BACKGROUND: {
        HalftoneScreen *screen;
        ClrColor *colour = PickerColour(c, id, &screen);
        // A picker that does not suit the current kind has nothing to edit, so its command is
        // consumed and the page is not marked.
        if (colour == nullptr) return TRUE;
        const Picker *picker = nullptr;
        // The case labels above are exactly the ids in the table, so this search finds an entry
        // and the title lookup below has a valid pointer.
        for (const Picker &p : kPickers)
            if (p.id == id) picker = &p;
        if (ClrPickerCommand(FillDialogColours(m_state), m_hWnd, wParam, lParam, LoadStr(picker->title), colour, screen,
                             kPickerHelp))
            MarkSampleDirty();
        MarkPageModified();
        return TRUE;
    }
    case FILLPAGE_EDIT:
        if (RunEdit()) {
            // The part is saved first, so that the remembered part of this kind already holds the
            // edit when the pickers, sample and page controls are brought up to date.
            SavePart();
            RefreshPickers();
            MarkSampleDirty();
            if (m_page != nullptr) m_page->UpdateControls();
        }
        MarkPageModified();
        return TRUE;
    default: return WDialog::OnCommand(wParam, lParam);
    }
}

LRESULT WFillPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Derived panels come first, so they can take over painting, mouse input and their own
    // owner-drawn buttons before the common cases are tried.
    if (OnPanelMessage(message, wParam, lParam, &result)) return result;
    switch (message) {
    case WM_DRAWITEM:
        // Only fill-type buttons are drawn here. Other owner-drawn items, such as the pickers,
        // fall through to the dialog's own handling.
        if (DrawFillTypeButton(reinterpret_cast<const DRAWITEMSTRUCT *>(lParam), m_state)) return TRUE;
        break;
    case FILLPAGE_MSG_REFRESH: OnRefresh(); return 1;
    case FILLPAGE_MSG_UPDATE_MENU: return 0;
    case WM_DESTROY:
        // WM_DESTROY reaches a parent before its children are destroyed, so the picker controls
        // still exist at this point.
        for (const Picker &p : kPickers) ClrPickerDestroy(m_hWnd, p.id);
        break;
    default: break;
    }
    return WDialog::WindowProc(message, wParam, lParam);
}

// ---- No fill ----------------------------------------------------------------------------

WNoFillPanel::WNoFillPanel(WFillPage *page) : WFillPanel(IDD_FILL_PANEL_NONE, page) {}

// ---- Uniform ----------------------------------------------------------------------------

WUniformFillPanel::WUniformFillPanel(WFillPage *page) : WFillPanel(IDD_FILL_PANEL_UNIFORM, page) {}

BOOL WUniformFillPanel::OnInitDialog() {
    WFillPanel::OnInitDialog();
    // Both items are optional in the template. The swatch control draws nothing itself;
    // PaintSwatch fills its area from the panel.
    if (::GetDlgItem(m_hWnd, FILL_ITEM_PALETTE) != nullptr) m_spacer.SubclassDlgItem(FILL_ITEM_PALETTE, this);
    if (::GetDlgItem(m_hWnd, FILLPANEL_SWATCH) != nullptr) m_blank.SubclassDlgItem(FILLPANEL_SWATCH, this);
    return TRUE;
}

// Paints the current uniform colour over the swatch control, using a device context of the panel.
// Nothing is drawn for another fill type, without colour settings or for an empty area.
void WUniformFillPanel::PaintSwatch(HDC dc) {
    HWND item = ::GetDlgItem(m_hWnd, FILLPANEL_SWATCH);
    ClrUIContext *colours = FillDialogColours(m_state);
    if (item == nullptr || colours == nullptr || m_state->currentFill.type != FILL_UNIFORM) return;
    // The control's rectangle is fetched in screen coordinates and mapped to the panel's client
    // area, because the device context belongs to the panel.
    RECT r;
    ::GetWindowRect(item, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&r), 2);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    // The swatch image's pixel type follows the colour's model (ClrCtrlFillSwatch).
    BmpImage *rgb = BmpCreate(BMP_RGB, w, h, 0, 0);
    // Both images are created because the one needed depends on the colour. Either creation can
    // fail, so each is tested before it is destroyed.
    BmpImage *cmyk = BmpCreate(BMP_CMYK, w, h, 0, 0);
    PalSelect(colours, dc);
    ClrCtrlFillSwatch(rgb, cmyk, ClrUIGetFields(colours)->rasterContext, colours->display, dc, &r,
                      &m_state->currentFill.uniform.color);
    if (rgb != nullptr) BmpDestroy(rgb);
    if (cmyk != nullptr) BmpDestroy(cmyk);
}

// Replaces the base refresh instead of extending it, since a uniform fill has no pickers. The
// swatch is painted immediately rather than through a later WM_PAINT.
void WUniformFillPanel::OnRefresh() {
    if (HWND spacer = ::GetDlgItem(m_hWnd, FILL_ITEM_PALETTE)) {
        ::ShowWindow(spacer, SW_HIDE);
        ::ShowWindow(spacer, SW_SHOW);
        ::InvalidateRect(spacer, nullptr, FALSE);
    }
    if (m_state != nullptr) m_state->sampleDirty = 1;
    HDC dc = ::GetDC(m_hWnd);
    PaintSwatch(dc);
    ::ReleaseDC(m_hWnd, dc);
}

BOOL WUniformFillPanel::OnPanelMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
    switch (message) {
    case WM_PAINT: {
        *result = WDialog::WindowProc(message, wParam, lParam);
        // The default painting runs first because it validates the panel and draws its surface.
        // The swatch goes on top of it, since the other order would let it be covered.
        HDC dc = ::GetDC(m_hWnd);
        PaintSwatch(dc);
        ::ReleaseDC(m_hWnd, dc);
        return TRUE;
    }
    case FILLPANEL_MSG_SWATCH:
    case FILLPANEL_MSG_PALETTE_CHANGED:
    case FILLPANEL_MSG_USER_PALETTE: {
        *result = 0;
        // For another fill type the message still counts as handled, with result 0, but changes
        // nothing.
        if (m_state == nullptr || m_state->currentFill.type != FILL_UNIFORM) return TRUE;
        if (message == FILLPANEL_MSG_SWATCH) {
            ClrUIContext *colours = FillDialogColours(m_state);
            ClrColor colour;
            // wParam is the index of the chosen palette entry. When the lookup fails, the old
            // colour stays and the page is not marked.
            if (colours == nullptr ||
                !PalGetColor(colours, PalGetType(colours), static_cast<int>(wParam), &colour, nullptr))
                return TRUE;
            m_state->currentFill.uniform.color = colour;
            SavePart();
            m_state->sampleDirty = 1;
            HDC dc = ::GetDC(m_hWnd);
            PaintSwatch(dc);
            ::ReleaseDC(m_hWnd, dc);
        } else {
            ::SendMessageA(m_hWnd, FILLPAGE_MSG_REFRESH, 0, 0);
        }
        MarkPageModified();
        return TRUE;
    }
    default: return FALSE;
    }
}

// ---- Fountain ---------------------------------------------------------------------------

WFountainFillPanel::WFountainFillPanel(WFillPage *page) : WSampleFillPanel(IDD_FILL_PANEL_FOUNTAIN, page) {}

// Turns a pointer position into the angle or the centre offset of the fountain. Centre and pointer
// must share one coordinate system; DragTo passes both in screen coordinates. Linear fountains
// have only the angle to drag, so they take the first branch in either mode.
void WFountainFillPanel::DragValue(FountainFill *part, bool angleMode, POINT c, int w, int h, POINT p, bool control,
                                   int32_t angleStep) {
    if (part == nullptr) return;
    if (part->kind == FOUNTAIN_LINEAR || angleMode) {
        // The angle is measured from a horizontal line through the centre, in millionths of a
        // degree. It is negated because screen y grows downwards while DrawIndicator draws
        // positive angles upwards.
        int32_t a = -GeoAngleBetween(c.x, c.y, c.x + 100, c.y, p.x, p.y);
        if (control && angleStep != 0) {
            // Rounds the magnitude to the nearest step and then restores the sign, so both
            // directions snap alike. With a step of 15000000, -40000000 gives (40000000 + 7500000)
            // / 15000000 = 3 steps, hence -45000000.
            const int32_t magnitude = (std::abs(a) + angleStep / 2) / angleStep * angleStep;
            a = a < 0 ? -magnitude : magnitude;
        }
        part->angle = a;
        return;
    }
    // A sample without area would lead to a division by zero below.
    if (w <= 0 || h <= 0) return;
    // The offset is a percentage of the full sample size, not of half of it. In a sample 200 wide,
    // a pointer 100 to the right of the centre gives 50, so 100 is reached only outside the
    // sample.
    int32_t x = std::max(-100, std::min(100, static_cast<int>((p.x - c.x) * 100 / w)));
    int32_t y = std::max(-100, std::min(100, static_cast<int>((c.y - p.y) * 100 / h)));
    if (control) {
        // Integer division cuts towards zero, so with Control held 47 becomes 40 and -47 becomes
        // -40.
        x = x / 10 * 10;
        y = y / 10 * 10;
    }
    part->centreX = x;
    part->centreY = y;
}

// Draws the drag lines by inverting pixels, so a second call with the same values removes them
// again. The values must therefore not change between the call that draws and the call that
// erases. Without a drag there is no device context and nothing happens.
void WFountainFillPanel::DrawIndicator() {
    HWND sample = ::GetDlgItem(m_hWnd, FILL_ITEM_SAMPLE);
    HDC dc = m_state != nullptr ? m_state->fountainDragDC : nullptr;
    if (sample == nullptr || dc == nullptr) return;
    RECT r;
    ::GetClientRect(sample, &r);
    const int w = r.right, h = r.bottom, cx = w / 2, cy = h / 2;
    const int oldRop = ::SetROP2(dc, R2_NOTXORPEN);
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    const FountainFill &f = m_state->currentFill.fountain;
    // This is the same choice as in DragValue, so the indicator shows the value that the drag is
    // changing.
    if (f.kind == FOUNTAIN_LINEAR || m_state->fountainAngleDrag) {
        // Converts millionths of a degree to radians: 90000000 gives 90 degrees, a line straight
        // up. The line is as long as the sample is wide and is clipped at the sample's edge.
        const double radians = f.angle / 1e6 * 3.14159265358979323846 / 180.0;
        ::MoveToEx(dc, cx, cy, nullptr);
        ::LineTo(dc, cx + static_cast<int>(std::lround(w * std::cos(radians))),
                 cy - static_cast<int>(std::lround(w * std::sin(radians))));
    } else {
        // The inverse of DragValue: with a width of 200 and a centre offset of 50, x is 100 + 200
        // * 50 / 100 = 200, the right edge. Positive vertical offsets lie above the middle.
        const int x = cx + w * f.centreX / 100, y = cy - h * f.centreY / 100;
        ::MoveToEx(dc, x, 0, nullptr);
        ::LineTo(dc, x, h);
        ::MoveToEx(dc, 0, y, nullptr);
        ::LineTo(dc, w, y);
    }
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::SetROP2(dc, oldRop);
}

void WFountainFillPanel::DragTo(POINT client, UINT keys) {
    HWND sample = ::GetDlgItem(m_hWnd, FILL_ITEM_SAMPLE);
    if (sample == nullptr || m_state == nullptr) return;
    RECT r;
    ::GetWindowRect(sample, &r);
    // The sample rectangle is in screen coordinates, so the pointer, given relative to the panel,
    // is converted to match.
    const POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    POINT p = client;
    ::ClientToScreen(m_hWnd, &p);
    // A step of 0 switches angle snapping off, even with Control held.
    const int32_t step = m_state->context != nullptr ? m_state->context->constrainAngle : 0;
    DragValue(&m_state->currentFill.fountain, m_state->fountainAngleDrag != 0, centre, r.right - r.left,
              r.bottom - r.top, p, (keys & MK_CONTROL) != 0, step);
}

// Starts a drag on the sample and shows the first indicator. It refuses during tile editing, while
// a drag is already running, for other fill types and for clicks outside the sample.
BOOL WFountainFillPanel::BeginDrag(POINT client, UINT keys, bool right) {
    if (m_state == nullptr || m_state->tile.mode != 0 || m_state->fountainDrag) return FALSE;
    if (m_state->currentFill.type != FILL_FOUNTAIN) return FALSE;
    HWND sample = ::GetDlgItem(m_hWnd, FILL_ITEM_SAMPLE);
    if (sample == nullptr) return FALSE;
    RECT r;
    ::GetWindowRect(sample, &r);
    POINT screen = client;
    ::ClientToScreen(m_hWnd, &screen);
    if (!::PtInRect(&r, screen)) return FALSE;
    const int kind = m_state->currentFill.fountain.kind;
    const bool angular = kind == FOUNTAIN_CONICAL || kind == FOUNTAIN_SQUARE;
    // Conical and square fountains have both a centre and an angle; the right button or Shift
    // selects the angle. For the remaining kinds the flag stays off and DragValue decides by the
    // kind alone.
    if (angular && (right || (keys & MK_SHIFT))) m_state->fountainAngleDrag = 1;
    m_state->fountainDrag = 1;
    // This device context is kept for the whole drag and given back in EndDrag. The mouse is
    // captured as well, so that moves outside the sample still arrive.
    m_state->fountainDragDC = ::GetDC(sample);
    ::SetCapture(m_hWnd);
    // The value is set before the first drawing, so the first mouse move erases exactly the lines
    // drawn here.
    DragTo(client, keys);
    DrawIndicator();
    MarkPageModified();
    return TRUE;
}

void WFountainFillPanel::EndDrag() {
    // Releasing the capture sends WM_CAPTURECHANGED to this window, and its handler can run
    // EndDrag again from inside this call. That is why the device context is tested and then set
    // to null: it is released only once.
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    if (m_state->fountainDragDC != nullptr)
        ::ReleaseDC(::GetDlgItem(m_hWnd, FILL_ITEM_SAMPLE), m_state->fountainDragDC);
    m_state->fountainDragDC = nullptr;
    m_state->fountainDrag = 0;
    m_state->fountainAngleDrag = 0;
    // During the drag only the current fill changes; the remembered part of its kind catches up
    // here. The repaint of the sample then replaces the last indicator.
    SavePart();
    MarkSampleDirty();
    MarkPageModified();
}

void WFountainFillPanel::DrawKindButton(const DRAWITEMSTRUCT *item) {
    // The button has no focus look, so a pure focus change needs no drawing.
    if (item->itemAction == ODA_FOCUS) return;
    const int k = static_cast<int>(item->CtlID) - FILLPANEL_KIND_LINEAR;
    bool down = (item->itemState & ODS_SELECTED) != 0;
    // Button positions count from 0 and stored kinds from 1, so the first button stands for kind
    // 1. The button of the current kind is drawn pressed even when it is not held down.
    if (m_state != nullptr && m_state->currentFill.type == FILL_FOUNTAIN && m_state->currentFill.fountain.kind == k + 1)
        down = true;
    const uint32_t flags = UI3D_SQUARE | (down ? UI3D_CHECKED : 0);
    const uint32_t set = m_state != nullptr && m_state->context != nullptr ? m_state->context->bitmapSet : 0;
    // Without a bitmap set only the plain button frame is drawn, with no glyph.
    if (set != 0) {
        Ui3DDrawBitmapButton(set, item->hDC, &item->rcItem, IDB_FILL_FOUNTAIN_KINDS, kKindWidth * k, 0, kKindWidth,
                             kKindHeight, flags);
    } else {
        RECT content;
        Ui3DDrawButton(item->hDC, &item->rcItem, &content, flags);
    }
}

BOOL WFountainFillPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (m_state == nullptr || m_state->currentFill.type != FILL_FOUNTAIN) return WFillPanel::OnCommand(wParam, lParam);
    FountainFill &f = m_state->currentFill.fountain;
    if (id >= FILLPANEL_KIND_LINEAR && id <= FILLPANEL_KIND_SQUARE) {
        // The old button must be redrawn to come up again and the new one to go down. The range
        // check keeps a stored kind without a button from addressing some other control. Painting
        // comes later, when the new kind is already stored.
        if (f.kind >= 1 && f.kind <= 4)
            ::InvalidateRect(::GetDlgItem(m_hWnd, FILLPANEL_KIND_LINEAR + f.kind - 1), nullptr, FALSE);
        ::InvalidateRect(::GetDlgItem(m_hWnd, id), nullptr, FALSE);
        f.kind = static_cast<uint16_t>(id - FILLPANEL_KIND_LINEAR + 1);
        SavePart();
        MarkSampleDirty();
        MarkPageModified();
        return TRUE;
    }
    // The base class runs the picker first. Only afterwards does the fill hold the new colour that
    // is saved and shown below.
    const BOOL handled = WFillPanel::OnCommand(wParam, lParam);
    if (id == FILLPANEL_FOUNTAIN_FIRST || id == FILLPANEL_FOUNTAIN_LAST) {
        RefreshPickers();
        SavePart();
        MarkSampleDirty();
        MarkPageModified();
    }
    return handled;
}

BOOL WFountainFillPanel::OnPanelMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
    // The coordinates are read as signed values, because with the mouse captured they go negative
    // to the left of or above the panel.
    const POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const UINT keys = static_cast<UINT>(wParam);
    *result = 0;
    switch (message) {
    case WM_DRAWITEM: {
        const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
        // Items outside the row of kind buttons are passed on, so that WindowProc can still draw
        // the fill-type buttons.
        if (item == nullptr || item->CtlID < FILLPANEL_KIND_LINEAR || item->CtlID > FILLPANEL_KIND_SQUARE) return FALSE;
        DrawKindButton(item);
        *result = TRUE;
        return TRUE;
    }
    case WM_LBUTTONDOWN: return BeginDrag(point, keys, false);
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        // While another type button is current, a right click is consumed without any effect.
        if (m_state == nullptr || m_state->currentButton != FILLPAGE_BUTTON_FOUNTAIN) return TRUE;
        return BeginDrag(point, keys, true);
    case WM_MOUSEMOVE:
        if (m_state == nullptr || !m_state->fountainDrag) return FALSE;
        // The first call erases the lines at the old value and the last one draws them at the new
        // value. Changing the value before the first call would leave stray lines behind.
        DrawIndicator();
        DragTo(point, keys);
        DrawIndicator();
        return TRUE;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        if (m_state == nullptr || !m_state->fountainDrag) return FALSE;
        EndDrag();
        return TRUE;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        // Losing the mouse mid-drag ends the drag where it is.
        if (m_state != nullptr && m_state->fountainDrag && ::GetCapture() != m_hWnd) EndDrag();
        return FALSE;
    default: return FALSE;
    }
}

// ---- Two-colour pattern -----------------------------------------------------------------

WTwoColorPatternPanel::WTwoColorPatternPanel(WFillPage *page) : WSampleFillPanel(IDD_FILL_PANEL_TWO_COLOR, page) {}

BOOL WTwoColorPatternPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    // The picker command has to finish in the base class before the new colour can be copied into
    // the remembered part.
    const BOOL handled = WFillPanel::OnCommand(wParam, lParam);
    if (m_state != nullptr && FillTypeIsTwoColour(m_state->currentFill.type) &&
        (id == FILLPANEL_FOREGROUND || id == FILLPANEL_BACKGROUND)) {
        RefreshPickers();
        SavePart();
        MarkSampleDirty();
        MarkPageModified();
    }
    return handled;
}

BOOL WTwoColorPatternPanel::OnPanelMessage(UINT message, WPARAM, LPARAM, LRESULT *result) {
    if (message != WM_LBUTTONDOWN || m_state == nullptr || !FillTypeIsTwoColour(m_state->currentFill.type)) return FALSE;
    // The pattern list is set up on each click, and the number it returns tells the library grid
    // how many entries it has to offer.
    const int count = PatternListTwoColour(::GetDlgItem(m_hWnd, FILLPANEL_LIST));
    *result = 0;
    return PickFromLibraryGrid(count);
}

// ---- Full-colour pattern ----------------------------------------------------------------

WFullColorPatternPanel::WFullColorPatternPanel(WFillPage *page) : WSampleFillPanel(IDD_FILL_PANEL_FULL_COLOR, page) {}

BOOL WFullColorPatternPanel::OnPanelMessage(UINT message, WPARAM, LPARAM, LRESULT *result) {
    if (message != WM_LBUTTONDOWN || m_state == nullptr || m_state->currentFill.type != FILL_COLORBITMAP) return FALSE;
    *result = 0;
    // This kind passes a count of 0, since it has no list count of its own to hand over.
    return PickFromLibraryGrid(0);
}

// ---- Vector pattern ---------------------------------------------------------------------

WVectorPatternPanel::WVectorPatternPanel(WFillPage *page) : WSampleFillPanel(IDD_FILL_PANEL_VECTOR, page) {}

BOOL WVectorPatternPanel::OnPanelMessage(UINT message, WPARAM, LPARAM, LRESULT *result) {
    if (message != WM_LBUTTONDOWN || m_state == nullptr || m_state->currentFill.type != FILL_VECTOR) return FALSE;
    const int count = PatternListVector(::GetDlgItem(m_hWnd, FILLPANEL_LIST));
    *result = 0;
    return PickFromLibraryGrid(count);
}

// ---- Texture ----------------------------------------------------------------------------

WTextureFillPanel::WTextureFillPanel(WFillPage *page) : WSampleFillPanel(IDD_FILL_PANEL_TEXTURE, page) {}

// Leaves just the current library in the box, already selected. The complete list is loaded only
// when the box is dropped down, which keeps a refresh cheap.
void WTextureFillPanel::ShowCurrentLibrary() {
    HWND box = ::GetDlgItem(m_hWnd, FILLPANEL_LIBRARY_BOX);
    if (box == nullptr || m_state == nullptr) return;
    ::SendMessageA(box, CB_RESETCONTENT, 0, 0);
    // The lookup may give null, and an empty entry is shown then.
    const char *name = TxrLibraryOrStyles(m_state->currentFill.texture.description.library);
    ::SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name != nullptr ? name : ""));
    ::SendMessageA(box, CB_SETCURSEL, 0, 0);
}

void WTextureFillPanel::ShowCurrentTexture() {
    HWND box = ::GetDlgItem(m_hWnd, FILLPANEL_TEXTURE_BOX);
    if (box == nullptr || m_state == nullptr) return;
    ::SendMessageA(box, CB_RESETCONTENT, 0, 0);
    ::SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_state->currentFill.texture.description.texture));
    ::SendMessageA(box, CB_SETCURSEL, 0, 0);
}

void WTextureFillPanel::OnRefresh() {
    if (m_state != nullptr && m_state->currentFill.type == FILL_TEXTURE) {
        // The description is resolved before the boxes are filled, so they show the names that
        // result from it. The base refresh comes last and marks the sample for redrawing.
        TxrResolve(&m_state->currentFill.texture.description);
        ShowCurrentLibrary();
        ShowCurrentTexture();
    }
    WFillPanel::OnRefresh();
}

BOOL WTextureFillPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (m_state == nullptr || m_state->currentFill.type != FILL_TEXTURE ||
        (id != FILLPANEL_LIBRARY_BOX && id != FILLPANEL_TEXTURE_BOX))
        return WFillPanel::OnCommand(wParam, lParam);
    TextureSpec &description = m_state->currentFill.texture.description;
    HWND box = reinterpret_cast<HWND>(lParam);
    // A command sent without a control window still works, because the box is then looked up by
    // its id.
    if (box == nullptr) box = ::GetDlgItem(m_hWnd, id);
    switch (code) {
    case CBN_DROPDOWN:
        if (id == FILLPANEL_LIBRARY_BOX)
            TxrFillLibraryComboBox(&description, m_hWnd, id);
        else
            TxrFillTextureComboBox(&description, m_hWnd, id);
        return TRUE;
    case CBN_KILLFOCUS:
        // Leaving a box puts its single current entry back in place of the dropped-down list.
        // Leaving the library box restores the texture box as well.
        if (id == FILLPANEL_LIBRARY_BOX) ShowCurrentLibrary();
        ShowCurrentTexture();
        return TRUE;
    case CBN_SELCHANGE: {
        const LRESULT index = ::SendMessageA(box, CB_GETCURSEL, 0, 0);
        char text[TXR_NAME_SIZE + 64] = "";
        // CB_GETLBTEXT has no size limit of its own, so text that would not fit with its
        // terminator is ignored, as is a missing selection.
        if (index < 0 || ::SendMessageA(box, CB_GETLBTEXTLEN, index, 0) >= static_cast<LRESULT>(sizeof text))
            return TRUE;
        ::SendMessageA(box, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
        if (id == FILLPANEL_LIBRARY_BOX) {
            // The new library is tried on a copy. When its last used texture cannot be loaded, the
            // current description stays intact and nothing is saved or marked.
            TextureSpec changed = description;
            std::snprintf(changed.library, sizeof changed.library, "%s", TxrLibraryFieldName(text));
            if (!TxrLoadLastUsed(&changed)) return TRUE;
            description = changed;
        } else {
            std::snprintf(description.texture, sizeof description.texture, "%s", text);
            TxrReload(&description);
        }
        SavePart();
        MarkSampleDirty();
        ::SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        // Choosing a library also brings in a texture of that library, so the texture box has to
        // show the new name.
        if (id == FILLPANEL_LIBRARY_BOX) ShowCurrentTexture();
        MarkPageModified();
        return TRUE;
    }
    default: return WFillPanel::OnCommand(wParam, lParam);
    }
}

BOOL WTextureFillPanel::OnPanelMessage(UINT message, WPARAM, LPARAM, LRESULT *result) {
    // For another fill type, or before the state is known, the click goes on to the default
    // handling.
    if (message != WM_LBUTTONDOWN || m_state == nullptr || m_state->currentFill.type != FILL_TEXTURE) return FALSE;
    *result = 0;
    return PickFromLibraryGrid(0);
}
