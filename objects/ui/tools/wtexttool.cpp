// The text tool: in-place editing through an edit session of the text engine, the edit
// commands, and find and replace through the system's modeless find dialog.
#include "objects/ui/tools/wtexttool.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "classlib/classlib.h"
#include "fills/fills.h"
#include "objects/objects.h"
#include "text/textengine.h"

namespace {

// Lets the user type into a text inside the view and search in it. A press opens an edit session
// of the text engine on a geometry the tool owns; later mouse, key and edit commands go to that
// session, and EndEditing closes it and gives the result to the selection or the attribute site.
// m_newText decides which of the two, so it must hold its value for as long as a text is edited.
// Beside this, a hidden window owns the modeless find dialog and passes its requests to
// OnFindReplace, which works on whatever text is being edited at that moment.
const UINT g_findMessage = WTextTool::GetFindReplaceMessage();  // registered at start-up
const int kInvalidateGrow = 10;
const int kActionNameSize = 81;  // 80 characters and the terminator

// A drawing context of the view with the copy-pen raster mode for the length of a scope.
class CopyPenContext {
public:
    // Get() can be null, and both ends test for it, so m_old is put back only where it was read.
    explicit CopyPenContext(WGraphicViewSite *site) : m_ctx(site), m_old(0) {
        if (Get() != nullptr) m_old = ::SetROP2(Get()->hdc, R2_COPYPEN);
    }
    // The body runs before m_ctx is destroyed, so the device context is still held when its old
    // mode is restored.
    ~CopyPenContext() {
        if (Get() != nullptr) ::SetROP2(Get()->hdc, m_old);
    }
    CGIContext *Get() const { return m_ctx.Get(); }

private:
    WViewDrawContext m_ctx;
    int m_old;
};

// The dialog's 8-bit text as zero-terminated character codes.
std::vector<uint16_t> ToCodes(const CString &text) {
    const char *chars = static_cast<LPCSTR>(text);
    const size_t n = std::strlen(chars);
    // The extra zero is the terminator; an empty text still gives one element, so data() points at
    // a valid empty string.
    std::vector<uint16_t> codes(n + 1, 0);
    // The cast to an unsigned byte keeps codes above 127 in 0 to 255: a char of -28 becomes 228,
    // where a direct conversion would give 65508.
    for (size_t i = 0; i < n; ++i) codes[i] = static_cast<uint8_t>(chars[i]);
    return codes;
}

// The name of the text's next undo or redo action (ask is the engine's question) put in
// text: 1 when there is one.
int ActionText(const TextObject *object, int (*ask)(const TextObject *, char *, int), CString &text) {
    // The name starts empty, so text is emptied rather than left as it was when the engine has no
    // action to name.
    char name[kActionNameSize] = "";
    const int depth = ask(object, name, sizeof name);
    text = name;
    return depth > 0 ? 1 : 0;
}

}  // namespace

// The hidden pop-up that owns the find dialog and receives its requests.
class WTextFindOwner : public CWnd {
public:
    explicit WTextFindOwner(WTextTool *tool) : m_tool(tool) {}
    // After this the window drops further requests and its destruction leaves the tool's members
    // alone, so the tool may be gone before the window is.
    void Detach() { m_tool = nullptr; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Registration answers 0 on failure and WM_NULL is also 0; the second test keeps such
        // messages on the default path.
        if (message == g_findMessage && g_findMessage != 0) {
            CFindReplaceDialog *dialog = CFindReplaceDialog::GetNotifier(lParam);
            if (dialog != nullptr && m_tool != nullptr) m_tool->OnFindReplace(dialog);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    void PostNcDestroy() override {
        // Gone with its owner (the view): the tool forgets it and its dialog.
        if (m_tool != nullptr && m_tool->m_findOwner == this) {
            m_tool->m_findOwner = nullptr;
            m_tool->m_findDialog = nullptr;
        }
        // This is the last call the window object gets, so it must have been made with new and no
        // member may be touched after this line.
        delete this;
    }

private:
    WTextTool *m_tool;
};

UINT WTextTool::GetFindReplaceMessage() {
    // The local static is set on first use, so other start-up code may call this before
    // g_findMessage has its value.
    static const UINT message = ::RegisterWindowMessageA(FINDMSGSTRING);
    return message;
}

// The hit flag of WGraphicText doubles as the record of an active tool: Enter sets it and Leave
// clears it.
BOOL WTextTool::IsTextToolActive() { return WGraphicText::GetHitOnBounds(); }

WTextTool::WTextTool()
    : m_defaults(nullptr),
      m_editedText(nullptr),
      m_newText(0),
      m_session(nullptr),
      m_propertySheet(nullptr),
      m_findSite(nullptr),
      m_findOwner(nullptr),
      m_findDialog(nullptr) {
    SetCursorResource(WTEXT_TOOL_CURSOR, nullptr);
}

WTextTool::~WTextTool() {
    EndEditing(nullptr);
    // Detaches the window from the tool before the tool's memory goes, so a request that still
    // arrives finds no tool to call.
    CloseFindOwner();
    SetDefaultAttributes(nullptr);
}

HWND WTextTool::GetFindOwner() const { return m_findOwner != nullptr ? m_findOwner->m_hWnd : nullptr; }

// ---- default attributes ----

void WTextTool::SetDefaultAttributes(const TextFormatRecord *record) {
    TextFormatRecord *copy = nullptr;
    if (record != nullptr) {
        // The copy is complete before the old record is deleted, so a caller may pass the tool's
        // own GetDefaultAttributes() back in. The plain struct copy also brings the caller's
        // handle pointers, which the next lines replace with handles owned here or with null. A
        // mask of 2, for example, gives a null fill even if the source has one.
        copy = new TextFormatRecord(*record);
        copy->fill = (record->groupMask & 1) && record->fill != nullptr ? new WFillHandle(*record->fill) : nullptr;
        copy->outline =
            (record->groupMask & 2) && record->outline != nullptr ? new WOutlineHandle(*record->outline) : nullptr;
    }
    if (m_defaults != nullptr) {
        delete m_defaults->fill;
        delete m_defaults->outline;
        delete m_defaults;
    }
    m_defaults = copy;
}

// ---- editing ----

WGeoText *WTextTool::GetSelectedText(WGraphicViewSite *site) {
    WGraphicSelectionSite *selection = site != nullptr ? site->GetSelectionSite() : nullptr;
    // Asks for the kind first, because GetSingleGeometry hands over an object that would have to
    // be deleted again.
    if (selection == nullptr || !selection->SingleGeometryIsKindOf(RUNTIME_CLASS(WGeoText))) return nullptr;
    WGeoShape *geometry = selection->GetSingleGeometry();
    // The downcast below relies on this check of the object itself.
    if (geometry != nullptr && !geometry->IsKindOf(RUNTIME_CLASS(WGeoText))) {
        delete geometry;
        return nullptr;
    }
    return static_cast<WGeoText *>(geometry);
}

// The caller sets m_newText before this call; the flag chooses the request flags, the use of the
// default attributes and whether the selection is told about the editing.
void WTextTool::BeginEditing(WGraphicViewSite *site, WGeoText *text) {
    if (text == nullptr) return;
    if (m_editedText != nullptr && m_editedText != text) EndEditing(site);
    auto *request = new TextEditRequest;
    std::memset(request, 0, sizeof *request);
    request->text = text->GetTextObject();
    request->editMode = 1;
    request->frameId = 1;
    request->flags = m_newText ? static_cast<uint32_t>(TEXT_REQUEST_NEW) : 0u;
    {
        CopyPenContext ctx(site);
        CWnd *view = site != nullptr ? site->GetView() : nullptr;
        // Window handles carry 32 significant bits on Windows, so narrowing one loses nothing in a
        // 64-bit process.
        const uint32_t owner =
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(view != nullptr ? view->m_hWnd : nullptr));
        // On success the request stays with the session, and EndEditing deletes the record that
        // EndTextEditSession gives back. On failure it still belongs to this method.
        m_session = BeginTextEditSession(owner, ctx.Get(), request);
    }
    if (m_session == nullptr) {
        // No session: nothing is edited, so the copy has no one to go back to.
        delete request;
        // The text was taken over on entry, so the caller's pointer is dead after a failed start;
        // callers go by m_session instead.
        delete text;
        m_editedText = nullptr;
        return;
    }
    // Set before ApplyFormat, which works on m_editedText and would return at once without it.
    m_editedText = text;
    m_feedbackShown = 1;
    if (m_newText) {
        // Only new texts take the defaults; an existing text keeps its own formatting.
        if (m_defaults != nullptr) ApplyFormat(site, m_defaults);
    } else if (site != nullptr && site->GetSelectionSite() != nullptr) {
        // EndEditing takes this state back with a 0 on the same condition, that the text is not
        // new.
        site->GetSelectionSite()->SetEditState(1, nullptr);
    }
}

void WTextTool::EndEditing(WGraphicViewSite *site) {
    TextEditRequest *state = nullptr;
    if (m_session != nullptr) {
        if (site != nullptr) {
            CopyPenContext ctx(site);
            state = EndTextEditSession(&m_session, ctx.Get());
        } else {
            state = EndTextEditSession(&m_session, nullptr);
        }
    }
    // With no state returned the text counts as changed and not empty, so it is handed back rather
    // than dropped.
    const bool changed = state == nullptr || (state->flags & TEXT_REQUEST_MODIFIED) != 0;
    const bool empty = state != nullptr && (state->flags & TEXT_REQUEST_EMPTY) != 0;
    delete state;
    m_feedbackShown = 0;

    if (site != nullptr && m_editedText != nullptr) {
        WGraphicSelectionSite *selection = site->GetSelectionSite();
        if (!m_newText && selection != nullptr) selection->SetEditState(0, nullptr);
        // An unchanged text goes nowhere and is just deleted below. A changed old text replaces
        // the object's geometry, with null standing for an emptied one. A new text becomes an
        // object only when it holds something, so a click in an empty place followed by a click
        // elsewhere creates nothing.
        if (changed) {
            if (!m_newText) {
                if (selection != nullptr) selection->ReplaceSingleGeometry(empty ? nullptr : m_editedText);
            } else if (!empty && site->GetAttributeSite() != nullptr) {
                site->GetAttributeSite()->CreateTextObject(m_editedText);
                // Clearing the pointer turns the delete below into a no-op. In the replace branch
                // the pointer stays, and the tool deletes its geometry after the call.
                m_editedText = nullptr;  // taken over
            }
        }
    }
    delete m_editedText;
    m_editedText = nullptr;
}

void WTextTool::InvalidateText(WGraphicViewSite *site) {
    if (site == nullptr || m_editedText == nullptr) return;
    CWnd *view = site->GetView();
    if (view == nullptr || view->m_hWnd == nullptr) return;
    RECT r;
    m_editedText->GetBounds(&r);
    site->WorldToDeviceRect(&r);
    // The mapping may turn the y axis over, so the edges are put in order before growing.
    // Inflating a top of 200 and a bottom of 100 by 10 would give 190 and 110, a smaller area,
    // instead of 90 and 210.
    RECT n = {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
    ::InflateRect(&n, kInvalidateGrow, kInvalidateGrow);
    ::InvalidateRect(view->m_hWnd, &n, TRUE);
}

void WTextTool::ApplyFormat(WGraphicViewSite *site, const TextFormatRecord *record) {
    if (m_editedText == nullptr || m_editedText->GetTextObject() == nullptr || record == nullptr) return;
    // The format can change the text's bounds: this call covers the old area and the one after the
    // change covers the new area.
    InvalidateText(site);
    ApplyTextFormatToRange(m_editedText->GetTextObject(), record, 1, 0, -1);
    InvalidateText(site);
}

BOOL WTextTool::IsOverEditedText(const POINT &world) const {
    return m_editedText != nullptr && m_editedText->HitTest(world.x, world.y);
}

// Mouse positions travel in lParam in client pixels, as Windows sends them, without conversion to
// world units. Returns 0 without a session, so keys then count as not handled.
int WTextTool::PassMessage(WGraphicViewSite *site, UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_session == nullptr) return 0;
    CopyPenContext ctx(site);
    uint32_t changes = 0;
    return HandleTextMessage(m_session, ctx.Get(), message, wParam, lParam, nullptr, &changes);
}

// ---- tool operations ----

int WTextTool::Enter(WGraphicViewSite *site) {
    WGraphicText::SetHitOnBounds(TRUE);
    WGeoText *text = GetSelectedText(site);
    // Without a selected text no session opens here; the tool waits for the first press, which
    // sets the flag again.
    m_newText = text == nullptr ? 1 : 0;
    if (text != nullptr) BeginEditing(site, text);
    return 1;
}

int WTextTool::Leave(WGraphicViewSite *site) {
    WGraphicText::SetHitOnBounds(FALSE);
    // The site is what carries the edits back to the object, so editing has to end here and not in
    // the destructor, which has none.
    if (m_session != nullptr) EndEditing(site);
    return 1;
}

int WTextTool::DrawFeedback(WGraphicViewSite *, CGIContext *ctx) {
    if (m_session == nullptr || m_editedText == nullptr) return 0;
    TextObject *text = m_editedText->GetTextObject();
    if (ctx != nullptr && ctx->hdc != nullptr && text != nullptr) {
        // Copy mode paints the text itself, so drawing it twice does not erase it as an inverting
        // outline would.
        const int old = ::SetROP2(ctx->hdc, R2_COPYPEN);
        DrawTextRunLines(text, ctx, FindTextFrameIndex(text, 1), 0, 0, 1, 0);
        ::SetROP2(ctx->hdc, old);
    }
    m_feedbackShown = 1;
    return 1;
}

int WTextTool::OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) {
    POINT world = point;
    if (site != nullptr) site->DeviceToWorldPoint(&world);
    const bool inside = m_session != nullptr && IsOverEditedText(world);
    if (!inside) {
        // EndEditing reads m_newText to decide where the finished text goes, so it must run before
        // the flag is worked out again for the next text.
        if (m_session != nullptr) EndEditing(site);
        WGraphicSelectionSite *selection = site != nullptr ? site->GetSelectionSite() : nullptr;
        // Selecting at the pressed point first lets GetSelectedText find the text under the
        // pointer, if there is one.
        if (selection != nullptr) selection->SelectAt(world.x, world.y, 0, 0, 0);
        WGeoText *text = GetSelectedText(site);
        m_newText = text == nullptr ? 1 : 0;
        if (text == nullptr) {
            text = new WGeoText;
            // A new text starts with bounds of no size at the pressed point.
            text->SetBounds(RECT{world.x, world.y, world.x, world.y});
            text->CreateTextAt(world);
        }
        BeginEditing(site, text);
    }
    // The press that opened the session is also its first message, so one click both starts the
    // editing and reaches the engine at that position. If the session failed to open, this does
    // nothing.
    PassMessage(site, WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
    // The base handler takes the mouse capture, so a drag that leaves the view still reaches the
    // session; the base OnButtonUp releases it.
    WToolHandler::OnButtonDown(site, flags, point);
    return 1;
}

int WTextTool::OnButtonDblClk(WGraphicViewSite *site, UINT flags, POINT point) {
    PassMessage(site, WM_LBUTTONDBLCLK, flags, MAKELPARAM(point.x, point.y));
    WToolHandler::OnButtonDblClk(site, flags, point);
    return 1;
}

int WTextTool::OnButtonUp(WGraphicViewSite *site, UINT flags, POINT point) {
    PassMessage(site, WM_LBUTTONUP, flags, MAKELPARAM(point.x, point.y));
    return WToolHandler::OnButtonUp(site, flags, point);
}

int WTextTool::OnMouseMove(WGraphicViewSite *site, UINT flags, POINT point) {
    const int passed = PassMessage(site, WM_MOUSEMOVE, flags, MAKELPARAM(point.x, point.y));
    const int base = WToolHandler::OnMouseMove(site, flags, point);
    if (m_session != nullptr) {
        POINT world = point;
        if (site != nullptr) site->DeviceToWorldPoint(&world);
        // Comes after the base handler, which sets the tool's own cursor and would otherwise
        // replace the I-beam.
        if (IsOverEditedText(world)) ::SetCursor(::LoadCursorA(nullptr, MAKEINTRESOURCEA(32513)));  // I-beam
    }
    return passed | base;
}

int WTextTool::OnKeyDown(WGraphicViewSite *site, UINT key, UINT repeat, UINT keyFlags) {
    // Rebuilds the lParam of a Windows key message: the repeat count in the low word, the key
    // flags in the high word.
    return PassMessage(site, WM_KEYDOWN, key, MAKELPARAM(repeat, keyFlags));
}

int WTextTool::OnKeyUp(WGraphicViewSite *site, UINT key, UINT repeat, UINT keyFlags) {
    return PassMessage(site, WM_KEYUP, key, MAKELPARAM(repeat, keyFlags));
}

int WTextTool::OnChar(WGraphicViewSite *site, UINT character, UINT repeat, UINT keyFlags) {
    return PassMessage(site, WM_CHAR, character, MAKELPARAM(repeat, keyFlags));
}

// ---- commands ----

int WTextTool::UpdateCommandUI(CCmdUI *cmdUI) {
    if (cmdUI == nullptr) return 0;
    TextObject *text = m_session != nullptr && m_editedText != nullptr ? m_editedText->GetTextObject() : nullptr;
    const bool editing = text != nullptr;
    // The engine's questions need a buffer, but only the number they return matters here.
    char name[kActionNameSize];
    BOOL enable = FALSE;
    switch (cmdUI->m_nID) {
        case WTEXT_CMD_PROPERTIES: enable = editing; break;
        case WTEXT_CMD_DELETE:
            // Delete works without a selection as long as the text has characters, while Copy and
            // Cut need a selection.
            enable = editing && (HasTextSelection(text) || GetTextCharCount(text, -1) > 0);
            break;
        case WTEXT_CMD_COPY:
        case WTEXT_CMD_CUT: enable = editing && HasTextSelection(text); break;
        case WTEXT_CMD_FIND:
        case WTEXT_CMD_REPLACE: enable = editing && m_findDialog == nullptr; break;
        case WTEXT_CMD_PASTE: enable = editing && TextClipboardOffered(nullptr, nullptr, nullptr); break;
        case WTEXT_CMD_UNDO: enable = editing && GetUndoActionName(text, name, sizeof name) > 0; break;
        case WTEXT_CMD_REDO: enable = editing && GetRedoActionName(text, name, sizeof name) > 0; break;
        // Leaves the state of foreign commands alone and reports them as not handled.
        default: return 0;
    }
    cmdUI->Enable(enable);
    return 1;
}

// The tool's own command ids are answered with 1 even when no text is edited and nothing happens;
// 0 is kept for ids it does not know.
int WTextTool::ExecuteCommand(WGraphicViewSite *site, UINT command) {
    TextObject *text = m_session != nullptr && m_editedText != nullptr ? m_editedText->GetTextObject() : nullptr;
    switch (command) {
        case WTEXT_CMD_PROPERTIES:
            if (text != nullptr) RunPropertySheet(site);
            return 1;
        case WTEXT_CMD_APPLY_PAGE:
        case WTEXT_CMD_APPLY:
            // m_propertySheet is set only while RunPropertySheet is inside DoModal, so the two
            // apply commands act only while the sheet is open.
            if (text != nullptr && m_propertySheet != nullptr) ApplyPropertySheet(site, command);
            return 1;
        case WTEXT_CMD_COPY:
            if (text != nullptr) TextClipboardCopy(text);
            return 1;
        case WTEXT_CMD_CUT:
        case WTEXT_CMD_DELETE:
            if (text != nullptr) {
                // Copies while the selected text is still there; the deletion below removes it.
                if (command == WTEXT_CMD_CUT) TextClipboardCopy(text);
                CopyPenContext ctx(site);
                DeleteTextRange(text, ctx.Get(), HasTextSelection(text) ? 5 : 1);
            }
            return 1;
        case WTEXT_CMD_FIND:
        case WTEXT_CMD_REPLACE:
            OpenFindDialog(site, command == WTEXT_CMD_REPLACE);
            return 1;
        case WTEXT_CMD_PASTE:
            if (text != nullptr) {
                // Paste gets no drawing context, so the view is repainted through invalidation,
                // once for the area before the change and once for the area after it.
                InvalidateText(site);
                TextClipboardPaste(text, nullptr);
                InvalidateText(site);
            }
            return 1;
        case WTEXT_CMD_UNDO:
        case WTEXT_CMD_REDO:
            if (text != nullptr) {
                InvalidateText(site);
                if (command == WTEXT_CMD_UNDO)
                    UndoTextAction(text);
                else
                    RedoTextAction(text);
                InvalidateText(site);
            }
            return 1;
        default: return 0;
    }
}

int WTextTool::GetUndoText(CString &text) {
    if (m_session == nullptr || m_editedText == nullptr) return 0;
    return ActionText(m_editedText->GetTextObject(), GetUndoActionName, text);
}

int WTextTool::GetRedoText(CString &text) {
    if (m_session == nullptr || m_editedText == nullptr) return 0;
    return ActionText(m_editedText->GetTextObject(), GetRedoActionName, text);
}

void WTextTool::RunPropertySheet(WGraphicViewSite *site) {
    // DoModal keeps handling messages, so this command can arrive again while the sheet is open;
    // the test stops a second sheet.
    if (m_propertySheet != nullptr || m_editedText == nullptr) return;
    CWnd *view = site != nullptr ? site->GetView() : nullptr;
    WPageKit *kit = WGetPageKit();
    CPropertySheet *sheet =
        kit != nullptr ? kit->CreateTextSheet(view, FillLibraryDialogContext(), m_editedText->GetTextObject()) : nullptr;
    if (sheet == nullptr) return;
    m_propertySheet = sheet;
    // Returns only when the sheet is closed. Until then ApplyPropertySheet reaches the same sheet
    // through the member, which is cleared before the object is deleted.
    sheet->DoModal();
    m_propertySheet = nullptr;
    delete sheet;
}

void WTextTool::ApplyPropertySheet(WGraphicViewSite *site, UINT command) {
    if (WPageKit *kit = WGetPageKit()) kit->ApplyTextSheet(this, site, m_propertySheet, command);
}

// ---- find and replace ----

int WTextTool::OpenFindDialog(WGraphicViewSite *site, BOOL replace) {
    if (m_session == nullptr || m_findDialog != nullptr) return 0;
    // The dialog's requests arrive as window messages without a site, so the site is remembered
    // here and must stay valid while the dialog is open.
    m_findSite = site;
    CWnd *view = site != nullptr ? site->GetView() : nullptr;
    auto *owner = new WTextFindOwner(this);
    if (!owner->CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 0, 0,
                         view != nullptr ? view->m_hWnd : nullptr, nullptr)) {
        delete owner;
        return 0;
    }
    // Set before the dialog is made, because CloseFindOwner on the failure path below finds the
    // window through this member.
    m_findOwner = owner;
    auto *dialog = new CFindReplaceDialog;
    dialog->m_fr.lCustData = reinterpret_cast<LPARAM>(this);
    // The first argument asks for a find-only dialog, hence the negation. The flags fix the
    // direction to down and hide the direction and whole-word choices, so match case is the one
    // option left to read.
    if (!dialog->Create(!replace, m_findText, m_replaceText, FR_DOWN | FR_HIDEUPDOWN | FR_HIDEWHOLEWORD, owner)) {
        if (dialog->m_hWnd == nullptr) delete dialog;  // a made window deletes its object
        CloseFindOwner();
        return 0;
    }
    m_findDialog = dialog;
    return 1;
}

void WTextTool::CloseFindOwner() {
    if (m_findOwner == nullptr) return;
    auto *owner = static_cast<WTextFindOwner *>(m_findOwner);
    // DestroyWindow runs PostNcDestroy before it returns, and the owner deletes itself there. The
    // members are cleared and the tool detached first, so nothing refers to the freed window.
    m_findOwner = nullptr;
    m_findDialog = nullptr;
    owner->Detach();
    // The owned dialog goes with its owner, and the owner deletes itself.
    if (owner->m_hWnd != nullptr)
        owner->DestroyWindow();
    else
        delete owner;
}

void WTextTool::OnFindReplace(CFindReplaceDialog *dialog) {
    if (dialog == nullptr) return;
    if (dialog->IsTerminating()) {
        // The dialog is inside its own closing: its owner goes once the request is over.
        auto *owner = static_cast<WTextFindOwner *>(m_findOwner);
        // Clearing both members at once lets a new dialog be opened before the posted WM_CLOSE has
        // removed the old owner.
        m_findOwner = nullptr;
        m_findDialog = nullptr;
        if (owner != nullptr) {
            owner->Detach();
            ::PostMessageA(owner->m_hWnd, WM_CLOSE, 0, 0);
        }
        return;
    }
    TextObject *text = m_session != nullptr && m_editedText != nullptr ? m_editedText->GetTextObject() : nullptr;
    // The modeless dialog can outlast the editing; a request without a text gets a beep.
    if (text == nullptr) {
        ::MessageBeep(0);
        return;
    }
    const int matchCase = dialog->MatchCase() ? 1 : 0;
    // Kept in the member, so the next dialog opens with the last search text.
    m_findText = dialog->GetFindString();
    const std::vector<uint16_t> search = ToCodes(m_findText);
    bool done = false;
    if (dialog->FindNext()) {
        CopyPenContext ctx(m_findSite);
        // The 0 continues from the current place; ReplaceAllOnce passes 1 for its first search to
        // begin at the start.
        done = FindTextString(text, ctx.Get(), search.data(), 0, matchCase, nullptr);
    } else if (dialog->ReplaceCurrent()) {
        m_replaceText = dialog->GetReplaceString();
        CopyPenContext ctx(m_findSite);
        // The temporary code vector lives until the end of this full statement, so its data stays
        // valid during the call.
        done = ReplaceTextSelection(text, ctx.Get(), ToCodes(m_replaceText).data(), matchCase) != 0;
    } else if (dialog->ReplaceAll()) {
        m_replaceText = dialog->GetReplaceString();
        done = ReplaceAllOnce(nullptr, m_findText, m_replaceText, matchCase) > 0;
    }
    if (!done) ::MessageBeep(0);
}

int WTextTool::ReplaceAllOnce(CGIContext *ctx, const CString &search, const CString &replacement, int matchCase) {
    TextObject *text = m_editedText != nullptr ? m_editedText->GetTextObject() : nullptr;
    if (text == nullptr) return 0;
    const std::vector<uint16_t> pattern = ToCodes(search);
    const std::vector<uint16_t> codes = ToCodes(replacement);
    // Each search goes on after the last replacement, so text that a replacement put in
    // is never searched again; the count bounds the pass whatever the engine does.
    const int32_t limit = GetTextCharCount(text, -1) + 1;
    int count = 0;
    int fromStart = 1;
    // Replacing a with aa in a text of three a's makes three rounds under a limit of 4; the fourth
    // search finds nothing and the text ends with six.
    while (count < limit && FindTextString(text, ctx, pattern.data(), fromStart, matchCase, nullptr)) {
        fromStart = 0;
        // The old area is invalidated once, before the first change; the new area follows after
        // the last one.
        if (count == 0) InvalidateText(m_findSite);
        // A refused replacement ends the pass, and the replacements made so far still count.
        if (!ReplaceTextSelection(text, ctx, codes.data(), matchCase)) break;
        ++count;
    }
    if (count > 0) InvalidateText(m_findSite);
    return count;
}
