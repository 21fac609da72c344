// The fill page and the fill dialog state it shares with the panels and the stand-alone
// fill dialogs.
#include "fills/ui/fillpage.h"

#include <cstring>
#include <new>

#include "graphics/bitmap/bitmap.h"
#include "base/base.h"
#include "fills/fills.h"
#include "fills/ui/fillpanels.h"
#include "fills/ui/fillsample.h"
#include "ui/look/look.h"
#include "ui/framework/framework.h"
#include "resources/resource.h"
#include "drawing/helpers/drawhelpers.h"
#include "fills/ui/filldialogs.h"

IMPLEMENT_DYNAMIC(WFillPage, WPropertyPage)

namespace {

// Block-store user value of a texture tile rendered for the owner.
constexpr DWORD kRenderedTextureValue = 128;

struct TypeButton {
    int id;
    int column, row;  // glyph cell of bitmap 21520
};
// DrawFillTypeButton multiplies a cell by 16 to find the glyph's pixel offset: the uniform
// button's cell 1, 3 starts at x 16, y 48.
const TypeButton kTypeButtons[] = {
    {FILLPAGE_BUTTON_NONE, 2, 3},       {FILLPAGE_BUTTON_UNIFORM, 1, 3}, {FILLPAGE_BUTTON_FOUNTAIN, 1, 11},
    {FILLPAGE_BUTTON_POSTSCRIPT, 5, 11}, {FILLPAGE_BUTTON_TWO_COLOR, 2, 11}, {FILLPAGE_BUTTON_FULL_COLOR, 6, 18},
    {FILLPAGE_BUTTON_VECTOR, 3, 11},    {FILLPAGE_BUTTON_TEXTURE, 4, 11},
};

// Answers 0 for a type without a button, which UpdateControls tests before it touches one. Both
// monochrome bitmap types share a button, so going back through FillTypeOfButton yields a single
// type for the two.
int ButtonOfType(int type) {
    switch (type) {
    case FILL_NONE: return FILLPAGE_BUTTON_NONE;
    case FILL_UNIFORM: return FILLPAGE_BUTTON_UNIFORM;
    case FILL_FOUNTAIN: return FILLPAGE_BUTTON_FOUNTAIN;
    case FILL_POSTSCRIPT: return FILLPAGE_BUTTON_POSTSCRIPT;
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2: return FILLPAGE_BUTTON_TWO_COLOR;
    case FILL_COLORBITMAP: return FILLPAGE_BUTTON_FULL_COLOR;
    case FILL_VECTOR: return FILLPAGE_BUTTON_VECTOR;
    case FILL_TEXTURE: return FILLPAGE_BUTTON_TEXTURE;
    default: return 0;
    }
}

// Types without a panel, PostScript among them, give -1. Panel turns that into null, so callers
// can pass the answer on unchecked.
int SlotOfType(int type) {
    switch (type) {
    case FILL_NONE: return FILL_SLOT_NONE;
    case FILL_UNIFORM: return FILL_SLOT_UNIFORM;
    case FILL_FOUNTAIN: return FILL_SLOT_FOUNTAIN;
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2: return FILL_SLOT_TWO_COLOR;
    case FILL_COLORBITMAP: return FILL_SLOT_FULL_COLOR;
    case FILL_VECTOR: return FILL_SLOT_VECTOR;
    case FILL_TEXTURE: return FILL_SLOT_TEXTURE;
    default: return -1;
    }
}

// A vector part has data once a drawing was chosen for it.
bool VectorHasData(const TiledFill &part) {
    // A tile block alone does not count as a drawing: it must also carry a name or an image entry.
    // UpdateControls uses the answer to enable tile editing and Apply.
    if (part.tileData == 0) return false;
    const auto *data = static_cast<const FillTileData *>(MemLock(part.tileData, 0));
    if (data == nullptr) return false;
    const bool has = data->name[0] != '\0' || data->imageEntry != 0;
    MemUnlock(part.tileData);
    return has;
}

// Copies the saved part of `type` into the current record, whose type is already set;
// `page` adds the uniform part and the fresh vector copy of the page's own switch.
void CopySavedPart(FillDialogState *state, int type, bool page) {
    FillRecord &c = state->currentFill;
    switch (type) {
    case FILL_UNIFORM:
        if (page) std::memcpy(&c.uniform, &state->savedUniform, sizeof state->savedUniform);
        break;
    case FILL_FOUNTAIN: std::memcpy(&c.fountain, &state->savedFountain, sizeof c.fountain); break;
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2: std::memcpy(&c.twoColor, &state->savedTwoColor, sizeof c.twoColor); break;
    // A plain copy: the current record only borrows the picture reference and tile data that
    // savedFullColor owns, so neither is released when the record changes type.
    case FILL_COLORBITMAP: std::memcpy(&c.tiled, &state->savedFullColor, sizeof c.tiled); break;
    case FILL_TEXTURE: std::memcpy(&c.texture, &state->savedTexture, sizeof c.texture); break;
    case FILL_VECTOR:
        // What the record held there was not its own (a borrowed full-colour picture).
        c.tiled.tileData = 0;
        c.tiled.picture = 0;
        // Gives the record its own vector data, separate from savedVector. The handles above are
        // cleared without being freed, so a caller whose record already holds a vector part must
        // free that part first.
        CopyVectorFillPart(&c.tiled, &state->savedVector);
        break;
    default: break;
    }
}

// Releases what the state owns. A current vector part is a separate copy and is freed beside
// savedVector; a current full-colour part merely borrows, so only savedFullColor gives up its
// picture and tile data.
void ReleaseStateData(FillDialogState *state) {
    FillSampleFreeCache(state);
    FreeVectorFillPart(&state->savedVector);
    if (state->currentFill.type == FILL_VECTOR) FreeVectorFillPart(&state->currentFill.tiled);
    if (state->savedFullColor.picture != 0) FillReleaseImageEntry(state->savedFullColor.picture);
    state->savedFullColor.picture = 0;
    FreeFillTileData(&state->savedFullColor.tileData);
}

}  // namespace

// ---- The state ------------------------------------------------------------------------

int FillTypeOfButton(int id) {
    // Several ids can mean one type: 6004 and 6013 both give 2, 6012 and 6020 both give 1. An
    // unknown id gives 0, the same answer as 6019, so the result cannot tell the two apart.
    switch (id) {
    case 6019: return 0;
    case 6012:
    case 6020: return 1;
    case 6004:
    case 6013: return 2;
    case 6014: return 3;
    case 6015: return 4;
    case 6021: return 6;
    case 6005: return 7;
    case 6023: return 9;
    case 6006: return 10;
    case 6007: return 11;
    default: return 0;
    }
}

// Answers the context's existing state for this use, if there is one. A new state is not stored in
// the context here: the caller must do that, as Setup does with pageState, or the next call makes
// another.
FillDialogState *CreateFillDialogState(FillUIContext *context, int page) {
    if (context == nullptr) return nullptr;
    void *existing = page ? context->pageState : context->dialogState;
    if (existing != nullptr) return static_cast<FillDialogState *>(existing);
    auto *state = new (std::nothrow) FillDialogState;
    if (state == nullptr) return nullptr;
    std::memset(state, 0, sizeof *state);
    state->context = context;
    InitFountainFill(&state->savedFountain);
    InitTwoColorPatternFill(&state->savedTwoColor);
    state->savedTwoColor.pattern = PatLibIntern(state->savedTwoColor.pattern);
    InitTextureFill(&state->savedTexture);
    InitVectorFill(&state->savedVector);
    InitTiledFill(&state->savedFullColor);
    // Loads savedFountain into the current record, so the Init calls must come before it. The
    // zeroing further up makes each handle read as not held until then.
    SetFillDialogType(state, FILL_FOUNTAIN, 0);
    return state;
}

// Does not clear a context pointer to the state; the caller has to, as ReleaseFillDialogStates and
// WFillPage::Destroy do, or the context would keep a dangling pointer.
void ReleaseFillDialogState(FillDialogState *state) {
    if (state == nullptr) return;
    ReleaseStateData(state);
    delete state;
}

void ReleaseFillDialogStates(FillUIContext *context) {
    if (context == nullptr) return;
    ReleaseFillDialogState(static_cast<FillDialogState *>(context->pageState));
    ReleaseFillDialogState(static_cast<FillDialogState *>(context->dialogState));
    context->pageState = nullptr;
    context->dialogState = nullptr;
}

// Switches the current record to a type and loads that type's saved part. It does not save the
// part being left; call SaveFillDialogPart first to keep it. With force set, the part is reloaded
// even when the type stays the same.
void SetFillDialogType(FillDialogState *state, int type, int force) {
    if (state == nullptr) return;
    FillRecord &c = state->currentFill;
    if (!force && c.type == type) return;
    if (type == FILL_VECTOR) {
        // A vector part owns its data and must be freed before it is overwritten. Any other part
        // is wiped instead, before the type changes, so that FillRecordUsedSize still measures the
        // record under its old type.
        if (c.type == FILL_VECTOR)
            FreeVectorFillPart(&c.tiled);
        else
            std::memset(&c, 0, FillRecordUsedSize(&c));
        c.type = FILL_VECTOR;
        CopySavedPart(state, FILL_VECTOR, false);
        return;
    }
    // Must come before the type changes: afterwards nothing in the record tells that its tile data
    // was its own, and the block would be lost.
    if (c.type == FILL_VECTOR) FreeVectorFillPart(&c.tiled);
    c.type = static_cast<uint16_t>(type);
    CopySavedPart(state, type, false);
}

// Stores the current part under its type, so that a later switch back finds it. forKeeping matters
// for full-colour fills alone: non-zero moves the saved part's picture reference to the current
// picture, zero leaves the counts as they are.
void SaveFillDialogPart(FillDialogState *state, int forKeeping) {
    if (state == nullptr) return;
    FillRecord &c = state->currentFill;
    switch (c.type) {
    case FILL_UNIFORM: std::memcpy(&state->savedUniform, &c.uniform, sizeof state->savedUniform); break;
    case FILL_FOUNTAIN: std::memcpy(&state->savedFountain, &c.fountain, sizeof c.fountain); break;
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2: std::memcpy(&state->savedTwoColor, &c.twoColor, sizeof c.twoColor); break;
    case FILL_COLORBITMAP: {
        // The saved part owns one reference and its own tile data; the current part
        // borrows both. A loaded record's tile data belongs to the object it came from,
        // which may go while the page lives.
        const uint32_t previous = state->savedFullColor.picture;
        uint32_t ownData = state->savedFullColor.tileData;
        // The new reference is taken before the previous one is released. When both are the same
        // picture with a count of 1, it goes 1, 2, 1 and never reaches 0, which could free a
        // picture still in use.
        if (forKeeping) FillAddRefImageEntry(c.tiled.picture);
        // No tile data in the current part drops the saved copy, a foreign block is copied into
        // it, and the same handle needs no work.
        if (c.tiled.tileData == 0)
            FreeFillTileData(&ownData);
        else if (c.tiled.tileData != ownData)
            CopyFillTileData(&ownData, c.tiled.tileData);
        // This copy also overwrites the saved tile handle. If the saved part owned block A and a
        // loaded record brought block B, the saved part now names B; the next two lines put the
        // state's own block back into both parts.
        std::memcpy(&state->savedFullColor, &c.tiled, sizeof c.tiled);
        state->savedFullColor.tileData = ownData;
        c.tiled.tileData = ownData;
        if (forKeeping && previous != 0) FillReleaseImageEntry(previous);
        break;
    }
    case FILL_VECTOR:
        // Equal handles mean that both parts name the same block, or that neither has one, so
        // there is nothing to copy and a block is not copied onto itself.
        if (state->savedVector.tileData != c.tiled.tileData) CopyVectorFillPart(&state->savedVector, &c.tiled);
        break;
    case FILL_TEXTURE: std::memcpy(&state->savedTexture, &c.texture, sizeof c.texture); break;
    default: break;
    }
}

// ---- Drawing the type buttons -----------------------------------------------------------

BOOL DrawFillTypeButton(const DRAWITEMSTRUCT *item, const FillDialogState *state) {
    // FALSE means that the item is not a type button and leaves WM_DRAWITEM to the base class;
    // TRUE means that it was dealt with, even if nothing was drawn.
    if (item == nullptr || item->CtlType != ODT_BUTTON) return FALSE;
    const TypeButton *button = nullptr;
    for (const TypeButton &b : kTypeButtons)
        if (static_cast<UINT>(b.id) == item->CtlID) button = &b;
    if (button == nullptr) return FALSE;
    // A change of focus alone alters nothing in the picture, as these buttons show no focus mark.
    if (item->itemAction == ODA_FOCUS) return TRUE;
    bool down = (item->itemState & ODS_SELECTED) != 0;
    // The button of the current type stays down after the mouse is released. Its look therefore
    // depends on the record, and a change of type has to repaint both the old and the new button.
    if (state != nullptr && ButtonOfType(state->currentFill.type) == button->id) down = true;
    uint32_t flags = UI3D_SQUARE | (down ? UI3D_CHECKED : 0);
    if (item->itemState & ODS_DISABLED) flags |= UI3D_DISABLED;
    // Without a bitmap set the button is still drawn, as a plain 3-D frame without its glyph.
    const uint32_t set = state != nullptr && state->context != nullptr ? state->context->bitmapSet : 0;
    if (set != 0) {
        Ui3DDrawBitmapButton(set, item->hDC, &item->rcItem, IDB_FRAMEWORK_BUTTONS_SMALL, button->column * 16,
                             button->row * 16, 16, 16, flags);
    } else {
        RECT content;
        Ui3DDrawButton(item->hDC, &item->rcItem, &content, flags);
    }
    return TRUE;
}

// ---- The page -------------------------------------------------------------------------

WFillPage::WFillPage() : WResourceTemplateDialog(IDD_FILL_PAGE) {}

// Frees neither panels nor state; Destroy does that on WM_DESTROY. A page that was set up but
// never got a window leaves its state in the context, where ReleaseFillDialogStates finds it.
WFillPage::~WFillPage() = default;

// Must run before the window is created, because OnInitDialog hands m_state to the window and the
// panels work on it.
void WFillPage::Setup(HWND owner, FillUIContext *context, FillChangeCallback change, void *ownerValue,
                      FillObjectRectCallback objectRect, FillContextReleaseCallback release,
                      FillPointSnapCallback snap, FillPatternCommand patternCommand, int hideVector) {
    EnsureFillDialogResources();
    MruControlRegisterClass();
    m_context = context;
    // A state already in pageState is used again with its saved fills; the owner window and
    // callbacks below replace those it had.
    m_state = CreateFillDialogState(context, 1);
    // A null context also ends here, since it yields no state, and so never reaches the write to
    // context->pageState.
    if (m_state == nullptr) return;
    context->pageState = m_state;
    m_state->ownerWindow = owner;
    m_state->changeCallback = change;
    m_state->ownerValue = ownerValue;
    m_state->objectRectCallback = objectRect;
    m_state->contextReleaseCallback = release;
    m_state->pointSnapCallback = snap;
    m_state->patternCommand = patternCommand;
    m_state->hideVector = hideVector;
}

WFillPanel *WFillPage::Panel(int slot) const {
    return slot >= 0 && slot < FILL_SLOT_COUNT ? m_panels[slot] : nullptr;
}

// Here the source is the current record itself, in which case Refresh skips its copy and just
// saves and redraws.
const FillRecord *WFillPage::GetSourceFill() { return m_state != nullptr ? &m_state->currentFill : nullptr; }

// Keeps the Apply button in step with the page's modified flag. The flag can be set before the
// window exists; only the button needs one.
void WFillPage::MarkModified(BOOL modified) {
    if (m_hWnd != nullptr) ::EnableWindow(::GetDlgItem(m_hWnd, FILLPAGE_APPLY), modified);
    SetModified(modified);
}

BOOL WFillPage::OnInitDialog() {
    WPropertyPage::OnInitDialog();
    m_pageWindow = m_hWnd;
    // The tile editing and its button find the state in the page's user data.
    ::SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_state));
    // Client position of the panels when the template has no place item; otherwise the item's top
    // left corner, converted from screen to client coordinates, replaces it.
    POINT corner = {10, 30};
    if (HWND place = ::GetDlgItem(m_hWnd, FILLPAGE_PANEL_PLACE)) {
        RECT r;
        ::GetWindowRect(place, &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&r), 2);
        corner = {r.left, r.top};
    }
    const struct {
        int slot;
        WFillPanel *(*make)(WFillPage *);
    } order[] = {
        {FILL_SLOT_UNIFORM, [](WFillPage *p) -> WFillPanel * { return new (std::nothrow) WUniformFillPanel(p); }},
        {FILL_SLOT_TWO_COLOR, [](WFillPage *p) -> WFillPanel * { return new (std::nothrow) WTwoColorPatternPanel(p); }},
        {FILL_SLOT_TEXTURE, [](WFillPage *p) -> WFillPanel * { return new (std::nothrow) WTextureFillPanel(p); }},
        {FILL_SLOT_VECTOR, [](WFillPage *p) -> WFillPanel * { return new (std::nothrow) WVectorPatternPanel(p); }},
        {FILL_SLOT_FOUNTAIN, [](WFillPage *p) -> WFillPanel * { return new (std::nothrow) WFountainFillPanel(p); }},
        {FILL_SLOT_FULL_COLOR,
         [](WFillPage *p) -> WFillPanel * { return new (std::nothrow) WFullColorPatternPanel(p); }},
        {FILL_SLOT_NONE, [](WFillPage *p) -> WFillPanel * { return new (std::nothrow) WNoFillPanel(p); }},
    };
    for (const auto &o : order) {
        WFillPanel *panel = o.make(this);
        // A panel that cannot be made leaves its slot null and the page opens without it; Panel's
        // callers treat null as no panel.
        if (panel != nullptr && !panel->CreatePanel()) {
            delete panel;
            panel = nullptr;
        }
        m_panels[o.slot] = panel;
        if (panel == nullptr) continue;
        ::SetWindowPos(panel->m_hWnd, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::ShowWindow(panel->m_hWnd, SW_HIDE);
    }
    ::ShowWindow(::GetDlgItem(m_hWnd, FILLPAGE_BUTTON_POSTSCRIPT), SW_HIDE);
    if (m_state != nullptr) {
        m_state->displayWindow = m_hWnd;
        m_state->sampleDC = nullptr;
        m_state->sampleBitmap = nullptr;
        m_state->sampleDirty = 1;
        m_state->tile.mode = 0;
        // The brush does not need the bitmap once it is created, so the bitmap goes at once while
        // the brush lives until Destroy.
        if (HBITMAP bitmap = ::LoadBitmapA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDB_FILL_POSTSCRIPT_BRUSH))) {
            m_state->postScriptBrush = ::CreatePatternBrush(bitmap);
            ::DeleteObject(bitmap);
        }
        if (m_state->hideVector) ::ShowWindow(::GetDlgItem(m_hWnd, FILLPAGE_BUTTON_VECTOR), SW_HIDE);
    }
    m_tileButton.SubclassDlgItem(FILLPAGE_TILE_EDIT, this);
    UpdateControls();
    // Comes after UpdateControls, which may itself set the Apply button, so that a freshly opened
    // page has Apply disabled.
    MarkModified(FALSE);
    return TRUE;
}

void WFillPage::ShowPanel(int type) {
    // The old panel is found by m_shownType because the record may already hold the new type. If
    // the type is unchanged, its panel is hidden and then shown again.
    if (WFillPanel *previous = Panel(SlotOfType(m_shownType))) ::ShowWindow(previous->m_hWnd, SW_HIDE);
    m_shownType = type;
    WFillPanel *panel = Panel(SlotOfType(type));
    if (panel == nullptr || m_state == nullptr) return;
    ::SetWindowPos(panel->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::ShowWindow(panel->m_hWnd, SW_SHOW);
    ::InvalidateRect(panel->m_hWnd, nullptr, TRUE);
    m_state->displayWindow = panel->m_hWnd;
}

// Brings the buttons and the visible panel into line with the current record. Call it after the
// record's type or content changes and after the modified flag is set, because the flag decides
// whether Apply is enabled.
void WFillPage::UpdateControls() {
    if (m_state == nullptr || m_hWnd == nullptr) return;
    const FillRecord &c = m_state->currentFill;
    HWND tile = ::GetDlgItem(m_hWnd, FILLPAGE_TILE_EDIT);
    HWND edit = ::GetDlgItem(m_hWnd, FILLPAGE_EDIT);
    HWND apply = ::GetDlgItem(m_hWnd, FILLPAGE_APPLY);
    const BOOL modified = IsModified();
    // Tile editing needs the object's rectangle, so an owner without that callback gets no tile
    // button for pattern fills.
    const int tileShow = m_state->objectRectCallback != nullptr ? SW_SHOW : SW_HIDE;
    BOOL editable = TRUE;
    switch (c.type) {
    case FILL_NONE:
    case FILL_POSTSCRIPT:
        ::ShowWindow(tile, SW_HIDE);
        editable = FALSE;
        break;
    case FILL_UNIFORM:
    case FILL_FOUNTAIN: ::ShowWindow(tile, SW_HIDE); break;
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2:
    case FILL_VECTOR: {
        // Without a pattern or drawing there is nothing to apply. A two-colour fill with pattern 0
        // always disables Apply; an empty vector fill does so only when the page is modified, and
        // otherwise leaves the button as it was.
        const bool has = c.type == FILL_VECTOR ? VectorHasData(c.tiled) : c.twoColor.pattern != 0;
        ::EnableWindow(tile, has);
        if (has && modified)
            ::EnableWindow(apply, TRUE);
        else if (!has && (c.type != FILL_VECTOR || modified))
            ::EnableWindow(apply, FALSE);
        ::ShowWindow(tile, tileShow);
        break;
    }
    case FILL_COLORBITMAP:
        ::EnableWindow(tile, TRUE);
        ::ShowWindow(tile, tileShow);
        break;
    // Texture fills show the tile button whether or not there is a rectangle callback, but
    // disabled.
    case FILL_TEXTURE:
        ::EnableWindow(tile, FALSE);
        ::ShowWindow(tile, SW_SHOW);
        break;
    default: break;
    }
    ::EnableWindow(edit, editable);
    // Two-colour and vector fills are left out because the switch has already settled their Apply
    // button; enabling it here would undo the disabling of an empty fill.
    if (editable && modified && c.type != FILL_MONOBITMAP1 && c.type != FILL_MONOBITMAP2 && c.type != FILL_VECTOR)
        ::EnableWindow(apply, TRUE);
    const int button = ButtonOfType(c.type);
    // PostScript has no panel and its button is hidden, so currentButton and the visible panel
    // stay those of the previous type.
    if (button != 0 && button != FILLPAGE_BUTTON_POSTSCRIPT) {
        m_state->currentButton = button;
        ShowPanel(c.type);
    }
    if (button != 0) ::InvalidateRect(::GetDlgItem(m_hWnd, button), nullptr, FALSE);
    ForwardToPanel(FILLPAGE_MSG_REFRESH, 0, 0);
}

// The target follows the record's type, not m_shownType. The answer is 0 when that type has no
// panel, which cannot be told from a panel's own 0.
LRESULT WFillPage::ForwardToPanel(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_state == nullptr) return 0;
    WFillPanel *panel = Panel(SlotOfType(m_state->currentFill.type));
    if (panel == nullptr || panel->m_hWnd == nullptr) return 0;
    return ::SendMessageA(panel->m_hWnd, message, wParam, lParam);
}

void WFillPage::ChooseType(int buttonId) {
    if (m_state == nullptr || buttonId == m_state->currentButton) return;
    // Comes first because UpdateControls, at the end, reads the modified flag. It may disable
    // Apply again, for instance when the new type is two-colour and has no pattern.
    MarkModified(TRUE);
    if (m_state->currentButton != 0) ::InvalidateRect(::GetDlgItem(m_hWnd, m_state->currentButton), nullptr, FALSE);
    // The part being left is saved before it is freed or overwritten. Going from uniform to
    // fountain and back thus restores the uniform colour: it is saved here, and CopySavedPart with
    // page true brings it back.
    SaveFillDialogPart(m_state, 0);
    FillRecord &c = m_state->currentFill;
    const int type = FillTypeOfButton(buttonId);
    if (c.type == FILL_VECTOR) FreeVectorFillPart(&c.tiled);
    c.type = static_cast<uint16_t>(type);
    CopySavedPart(m_state, type, true);
    m_state->sampleDirty = 1;
    UpdateControls();
}

// Hands a fill to the owner. Each FALSE return comes before the callback and leaves the page
// modified, so the user can apply again; success clears the flag.
BOOL WFillPage::OnFillChanged(const FillRecord *record) {
    if (m_state == nullptr || record == nullptr || m_state->changeCallback == nullptr) return FALSE;
    if (record->type == FILL_COLORBITMAP && record->tiled.picture == 0) return FALSE;
    uint32_t rendered = 0;
    FillRecord withPicture;
    const FillRecord *applied = record;
    // When the context asks for texture images, the owner receives the texture with a 256 by 256
    // tile rendered into its picture entry. Any failure on the way cancels the whole apply.
    if (record->type == FILL_TEXTURE && m_context != nullptr && m_context->textureImage != 0) {
        TextureSpec description = record->texture.description;
        BmpImage *tile = TxrRenderTile(&description, 256, 256);
        if (tile == nullptr) return FALSE;
        UdxImage *image = UdxCreateImageCopy(tile);
        BmpDestroy(tile);
        if (image == nullptr) return FALSE;
        rendered = FillAddImageEntry(image);
        if (rendered == 0) return FALSE;
        BlkSetUserValue(rendered, kRenderedTextureValue);
        // The picture goes into a local copy, so the page's own record never holds the temporary
        // entry. Only the used bytes are copied; the rest stay zero.
        std::memset(&withPicture, 0, sizeof withPicture);
        std::memcpy(&withPicture, record, FillRecordUsedSize(record));
        withPicture.texture.tiled.picture = rendered;
        applied = &withPicture;
    }
    m_state->changeCallback(applied);
    // The page's reference ends here, after the callback. An owner that keeps the picture must
    // have taken a reference of its own during the call.
    if (rendered != 0) FillReleaseImageEntry(rendered);
    MarkModified(FALSE);
    return TRUE;
}

void WFillPage::OnApplyCommand() {
    if (m_state != nullptr && IsModified()) OnFillChanged(&m_state->currentFill);
}

void WFillPage::OnOK() {
    // Applies nothing if Apply has already succeeded, since that cleared the modified flag; a
    // failed apply left it set and is tried again here.
    OnApplyCommand();
    WPropertyPage::OnOK();
}

BOOL WFillPage::Refresh(WPARAM mode) {
    if (mode == FILLPAGE_REFRESH_HIDE_APPLY) ::ShowWindow(::GetDlgItem(m_hWnd, FILLPAGE_APPLY), SW_HIDE);
    if (m_state == nullptr) return FALSE;
    // Keeps the edits made under the present type before a source record replaces them.
    SaveFillDialogPart(m_state, 0);
    const FillRecord *source = GetSourceFill();
    if (source == nullptr) return TRUE;
    for (int id : {FILLPAGE_BUTTON_TEXTURE, FILLPAGE_BUTTON_NONE, FILLPAGE_BUTTON_UNIFORM, FILLPAGE_BUTTON_FOUNTAIN,
                   FILLPAGE_BUTTON_FULL_COLOR, FILLPAGE_BUTTON_TWO_COLOR, FILLPAGE_BUTTON_VECTOR})
        ::InvalidateRect(::GetDlgItem(m_hWnd, id), nullptr, FALSE);
    FillRecord &c = m_state->currentFill;
    if (source != &c) CopyFillRecord(&c, source);
    if (c.type == FILL_TEXTURE) {
        // A loaded texture shows the default tiles.
        FreeVectorFillPart(&c.texture.tiled);
        InitTextureFillTile(&c.texture.tiled);
    }
    // A loaded full-colour picture belongs to its source, so the saved part takes its own
    // reference here. When the source was the current record, the added and the released reference
    // cancel out.
    SaveFillDialogPart(m_state, 1);
    m_state->sampleDirty = 1;
    UpdateControls();
    return TRUE;
}

void WFillPage::Destroy() {
    // Tile editing ends first, while the window and the state it works on still exist.
    if (m_state != nullptr && m_state->tile.mode != 0) TileEditEnd(m_hWnd, m_state, 0);
    if (m_panels[FILL_SLOT_UNIFORM] != nullptr) SaveFillDialogPart(m_state, 0);
    // Panels go before the state because their windows reach it through their user data, for
    // example when the palette item is hidden.
    for (int slot : {FILL_SLOT_UNIFORM, FILL_SLOT_TWO_COLOR, FILL_SLOT_TEXTURE, FILL_SLOT_VECTOR, FILL_SLOT_FOUNTAIN,
                     FILL_SLOT_FULL_COLOR, FILL_SLOT_NONE}) {
        WFillPanel *panel = m_panels[slot];
        // The slot is emptied before the window is destroyed, so a message arriving meanwhile
        // finds no panel through Panel instead of one that is half gone.
        m_panels[slot] = nullptr;
        if (panel == nullptr) continue;
        if (panel->m_hWnd != nullptr) panel->DestroyWindow();
        delete panel;
    }
    m_shownType = 0;
    if (m_state == nullptr) return;
    if (m_state->postScriptBrush != nullptr) ::DeleteObject(m_state->postScriptBrush);
    m_state->postScriptBrush = nullptr;
    m_state->displayWindow = nullptr;
    // The context lets go of the state before it is deleted, or ReleaseFillDialogStates would free
    // it a second time. The comparison leaves a state that is not this page's alone.
    if (m_context != nullptr && m_context->pageState == m_state) m_context->pageState = nullptr;
    ReleaseFillDialogState(m_state);
    m_state = nullptr;
    ::SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
}

BOOL WFillPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    switch (id) {
    case FILLPAGE_BUTTON_NONE:
    case FILLPAGE_BUTTON_UNIFORM:
    case FILLPAGE_BUTTON_FOUNTAIN:
    case FILLPAGE_BUTTON_POSTSCRIPT:
    case FILLPAGE_BUTTON_TWO_COLOR:
    case FILLPAGE_BUTTON_FULL_COLOR:
    case FILLPAGE_BUTTON_VECTOR:
    case FILLPAGE_BUTTON_TEXTURE:
        // Other notifications of the type buttons are swallowed without effect; only a click
        // changes the type.
        if (HIWORD(wParam) == BN_CLICKED) ChooseType(id);
        return TRUE;
    case FILLPAGE_APPLY:
    case FILLPAGE_APPLY_NOW:
    case IDOK: OnApplyCommand(); return TRUE;
    case FILLPAGE_EDIT:
        // The panel of the current type carries out the edit. The page is then marked modified
        // whatever the panel answers, so Apply is offered even if nothing was changed.
        ForwardToPanel(WM_COMMAND, FILLPAGE_EDIT, 0);
        MarkModified(TRUE);
        return TRUE;
    case FILLPAGE_TILE_EDIT:
        TileEditCommand(m_hWnd, m_state);
        MarkModified(TRUE);
        return TRUE;
    default: return WPropertyPage::OnCommand(wParam, lParam);
    }
}

LRESULT WFillPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The casts keep the sign: a word of 0xFFFB becomes -5, not 65531. Negative positions occur
    // when a captured mouse is dragged left of or above the page.
    const POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const UINT keys = static_cast<UINT>(wParam);
    switch (message) {
    case FILLPAGE_MSG_REFRESH: return Refresh(wParam);
    case WM_DRAWITEM: {
        if (DrawFillTypeButton(reinterpret_cast<const DRAWITEMSTRUCT *>(lParam), m_state)) return TRUE;
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // Only the left button can start or end a tile drag; the right button goes on to the base
        // class.
        if (message == WM_LBUTTONDOWN && TileEditButtonDown(m_hWnd, m_state, point, keys)) return 0;
        break;
    case WM_MOUSEMOVE:
        if (TileEditMouseMove(m_hWnd, m_state, point, keys)) return 0;
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        if (message == WM_LBUTTONUP && TileEditButtonUp(m_hWnd, m_state, point, keys)) {
            MarkModified(TRUE);
            return 0;
        }
        break;
    case WM_DESTROY: {
        // The base class handles the message once, and its answer is kept while Destroy cleans up.
        // Windows sends WM_DESTROY to a parent before its children are gone, so the panels still
        // exist for Destroy to take down.
        const LRESULT result = WPropertyPage::WindowProc(message, wParam, lParam);
        Destroy();
        return result;
    }
    default: break;
    }
    return WPropertyPage::WindowProc(message, wParam, lParam);
}
