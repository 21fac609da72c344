// The tool base, the dispatcher and the defaults of the three sites.
#include "objects/ui/tools/wtoolbase.h"

#include <algorithm>

#include "graphics/cgi/cgi.h"
#include "classlib/classlib.h"
#include "base/base.h"

namespace {
// Routes the view's input to one active tool and keeps track of which tool that is.
// WToolDispatcher owns a list of registered tools and a stack whose entries hold a pushed tool,
// the tool active before it and an optional callback; popping an entry makes the earlier tool
// active again. Registered tools live until the list is deleted, unregistered ones only as long as
// their stack entry. Tools reach the view, the attributes and the selection through three site
// classes, whose defaults here change nothing and report nothing found.
const int32_t kDefaultContextMenu = 25600;
}

// ---- sites ----

WGraphicViewSite::WGraphicViewSite(WGraphicAttributeSite *attributes, WGraphicSelectionSite *selection)
    : m_attributeSite(attributes), m_selectionSite(selection) {}
WGraphicViewSite::~WGraphicViewSite() = default;
CWnd *WGraphicViewSite::GetView() { return nullptr; }
CWnd *WGraphicViewSite::GetParentFrame() { return nullptr; }
void WGraphicViewSite::GetClientRect(RECT *rect) {
    if (rect != nullptr) *rect = RECT{0, 0, 0, 0};
}
int WGraphicViewSite::CanDragOut() { return 0; }
void WGraphicViewSite::BeginDragOut(const RECT &, int32_t, int32_t, UINT) {}
void WGraphicViewSite::OnPointerDown() {}
int WGraphicViewSite::HasCapture() { return 0; }
int WGraphicViewSite::SetCapture() { return 0; }
CDC *WGraphicViewSite::CreateClientDC() { return nullptr; }
CDC *WGraphicViewSite::CreatePreparedDC() { return nullptr; }
CGIContext *WGraphicViewSite::GetDrawContext() { return nullptr; }
int WGraphicViewSite::ReleaseDrawContext(CGIContext *) { return 0; }
void WGraphicViewSite::ClientToScreenRect(RECT *) {}
void WGraphicViewSite::ClientToScreenPoint(POINT *) {}
// Both device-to-world conversions end in DeviceToGraphicsRect, so a site that overrides that one
// method changes rectangles and points alike.
void WGraphicViewSite::DeviceToWorldRect(RECT *rect) {
    if (rect != nullptr) DeviceToGraphicsRect(*rect);
}
void WGraphicViewSite::DeviceToWorldPoint(POINT *point) {
    if (point == nullptr) return;
    // The point travels as a rectangle of no size, and its left top corner is read back.
    RECT r = {point->x, point->y, point->x, point->y};
    DeviceToWorldRect(&r);
    *point = POINT{r.left, r.top};
}
void WGraphicViewSite::WorldToDevicePoint(POINT *) {}
void WGraphicViewSite::WorldToDeviceRect(RECT *) {}
void WGraphicViewSite::ReservedHook(int32_t) {}
void WGraphicViewSite::SnapWorldPoint(POINT *) {}
void WGraphicViewSite::SnapDeviceRect(RECT *) {}
void WGraphicViewSite::SnapDevicePoint(POINT *) {}
void WGraphicViewSite::ShowPrompt(LPCSTR) {}
void WGraphicViewSite::DeviceToGraphicsRect(RECT &) {}

WGraphicAttributeSite::WGraphicAttributeSite() = default;
WGraphicAttributeSite::~WGraphicAttributeSite() = default;
void WGraphicAttributeSite::CreateTextObject(WGeoShape *) {}
void WGraphicAttributeSite::CreateShapeObject(WGeoShape *) {}
void WGraphicAttributeSite::OnRectCancelled(const RECT &) {}
void WGraphicAttributeSite::OnRectDone(const RECT &) {}
void WGraphicAttributeSite::ReservedNotify(int32_t) {}
// Drops the tolerances and asks for an exact hit, so a site that overrides only HitTest still
// answers here.
WGraphicObject *WGraphicAttributeSite::HitTestNear(int32_t x, int32_t y, int32_t, int32_t) { return HitTest(x, y); }
WGraphicObject *WGraphicAttributeSite::HitTest(int32_t, int32_t) { return nullptr; }

WGraphicSelectionSite::WGraphicSelectionSite() = default;
WGraphicSelectionSite::~WGraphicSelectionSite() = default;
int WGraphicSelectionSite::GetCount() { return 0; }
// Gives the result both ways, and the pointer may be null.
RECT WGraphicSelectionSite::GetBounds(RECT *rect) {
    const RECT none = {0, 0, 0, 0};
    if (rect != nullptr) *rect = none;
    return none;
}
int WGraphicSelectionSite::IsSelectedNear(int32_t x, int32_t y, int32_t, int32_t) { return IsSelectedAt(x, y, 0); }
int WGraphicSelectionSite::IsSelectedAt(int32_t, int32_t, int32_t) { return 0; }
void WGraphicSelectionSite::SelectNone() {}
// The tolerances are dropped, while extend and enterGroups are passed on to the exact selection.
int WGraphicSelectionSite::SelectNear(int32_t x, int32_t y, int32_t, int32_t, int32_t extend, int32_t enterGroups) {
    return SelectAt(x, y, extend, enterGroups, 0);
}
int WGraphicSelectionSite::SelectAt(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
int WGraphicSelectionSite::SelectInRect(const RECT &, int32_t) { return 0; }
void WGraphicSelectionSite::SelectNext() {}
void WGraphicSelectionSite::SelectPrevious() {}
int WGraphicSelectionSite::SingleGeometryIsKindOf(const CRuntimeClass *) { return 0; }
WGeoShape *WGraphicSelectionSite::GetSingleGeometry() { return nullptr; }
void WGraphicSelectionSite::ReplaceSingleGeometry(const WGeoShape *) {}
void WGraphicSelectionSite::SetEditState(int32_t, WGeoShape *) {}
void WGraphicSelectionSite::OffsetBy(int32_t, int32_t) {}
void WGraphicSelectionSite::Transform(const WTransform2D &) {}
int WGraphicSelectionSite::CanToggleHandles() { return 0; }
POINT WGraphicSelectionSite::GetReferencePoint(POINT *point) {
    const POINT none = {0, 0};
    if (point != nullptr) *point = none;
    return none;
}
void WGraphicSelectionSite::SetReferencePoint(int32_t, int32_t) {}
int WGraphicSelectionSite::GetAnchorPoints(WPointArray &) { return 0; }

// ---- WToolHandler ----

WToolHandler::WToolHandler()
    : m_feedbackShown(0), m_anchor{0, 0}, m_buttonFlags(0), m_current{0, 0}, m_commandId(0), m_cursorId(0),
      m_cursorModule(nullptr), m_promptId(0), m_contextMenuId(kDefaultContextMenu), m_registered(0),
      m_owner(nullptr) {}

WToolHandler::~WToolHandler() = default;

int WFeedbackTool::Enter(WGraphicViewSite *site) {
    Activate(site, 1);
    return 1;
}

int WFeedbackTool::Leave(WGraphicViewSite *site) {
    Activate(site, 0);
    return 1;
}

// The plain base draws nothing on entering or leaving; WFeedbackTool adds that through Activate.
int WToolHandler::Enter(WGraphicViewSite *) { return 1; }
int WToolHandler::Leave(WGraphicViewSite *) { return 1; }

int WToolHandler::DrawFeedback(WGraphicViewSite *, CGIContext *) {
    m_feedbackShown = 1;
    return 1;
}

int WToolHandler::Activate(WGraphicViewSite *site, int on) {
    // The same DrawFeedback call serves to show and to hide, so a request for the state already
    // reached must not draw again: an outline drawn by inverting would vanish. Both sides are
    // compared as truth values, so any nonzero counts as on.
    if ((m_feedbackShown != 0) == (on != 0)) return m_feedbackShown;
    int result = 0;
    // Without a site only the flag changes and the result is 0.
    if (site != nullptr) {
        CGIContext *ctx = site->GetDrawContext();
        result = DrawFeedback(site, ctx);
        site->ReleaseDrawContext(ctx);
    }
    // Written after the drawing, because the base DrawFeedback sets the flag to 1 even when the
    // call was meant to hide the feedback.
    m_feedbackShown = on ? 1 : 0;
    return result;
}

int WToolHandler::OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) {
    if (site != nullptr) {
        site->OnPointerDown();
        site->SetCapture();
    }
    m_buttonFlags = flags;
    // Anchor and current point start equal, so a drag begins with no extent; OnMouseMove then
    // moves only the current point.
    m_anchor = m_current = point;
    return 1;
}

int WToolHandler::OnButtonDblClk(WGraphicViewSite *, UINT, POINT) { return 1; }

int WToolHandler::OnButtonUp(WGraphicViewSite *, UINT, POINT) {
    ::ReleaseCapture();
    return 1;
}

int WToolHandler::OnMouseMove(WGraphicViewSite *site, UINT, POINT point) {
    m_current = point;
    HCURSOR cursor = nullptr;
    if (m_cursorId != 0) {
        // A cursor id without a module is looked up in the shared resource module.
        HMODULE module = m_cursorModule != nullptr ? m_cursorModule : UtilGetResourceModule();
        // Resource ids passed as names must fit in 16 bits, hence the mask.
        cursor = ::LoadCursorA(module, MAKEINTRESOURCEA(m_cursorId & 0xFFFF));
    } else {
        cursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // the system arrow
    }
    if (cursor != nullptr) ::SetCursor(cursor);
    if (m_promptId != 0 && site != nullptr) site->ShowPrompt(LoadStr(static_cast<UINT>(m_promptId)));
    return 1;
}

int WToolHandler::ReservedPointerEvent(WGraphicViewSite *, UINT, POINT) { return 1; }

int WToolHandler::OnContextMenu(WGraphicViewSite *site, UINT, POINT point) {
    CMenu *menu = LoadContextMenu();
    if (menu == nullptr) return 1;
    CMenu *popup = menu->GetSubMenu(0);
    if (popup != nullptr && site != nullptr) {
        // The menu is placed in screen coordinates, while the point arrives in client coordinates.
        site->ClientToScreenPoint(&point);
        popup->TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, site->GetParentFrame());
    }
    // The popup is part of this menu and goes with it, so the menu is destroyed only after the
    // tracking call has returned.
    menu->DestroyMenu();
    delete menu;
    return 1;
}

int WToolHandler::ReservedQuery() { return 1; }
int WToolHandler::OnSelectionChanged(WGraphicViewSite *) { return 1; }
// Key and command defaults answer 0, unlike the mouse defaults with their 1, so input that a tool
// does not override is reported as not handled.
int WToolHandler::OnKeyDown(WGraphicViewSite *, UINT, UINT, UINT) { return 0; }
int WToolHandler::OnKeyUp(WGraphicViewSite *, UINT, UINT, UINT) { return 0; }
int WToolHandler::OnChar(WGraphicViewSite *, UINT, UINT, UINT) { return 0; }
int WToolHandler::UpdateCommandUI(CCmdUI *) { return 0; }
int WToolHandler::ExecuteCommand(WGraphicViewSite *, UINT) { return 0; }
int WToolHandler::GetUndoText(CString &) { return 0; }
int WToolHandler::GetRedoText(CString &) { return 0; }

// The caller owns the returned menu, as OnContextMenu shows by destroying and deleting it; null
// means the resource could not be loaded.
CMenu *WToolHandler::LoadContextMenu() {
    auto *menu = new CMenu;
    if (!menu->LoadMenu(static_cast<UINT>(m_contextMenuId))) {
        delete menu;
        return nullptr;
    }
    return menu;
}

int WToolHandler::HandleAtPoint(POINT, int) { return 0; }

void WToolHandler::SetCursorResource(int32_t cursorId, HMODULE module) {
    m_cursorId = cursorId;
    m_cursorModule = module;
}

// Sets origins of 0 and extents of 1, so one logical unit is one device pixel. The earlier mapping
// is not saved, so a caller that needs it must keep it.
void WToolHandler::UseDeviceUnits(CGIContext *ctx) {
    if (ctx == nullptr) return;
    CGISetMapMode(ctx, MM_TEXT);
    CGISetWindowOrg(ctx, 0, 0);
    CGISetWindowExt(ctx, 1, 1);
    CGISetViewportOrg(ctx, 0, 0);
    CGISetViewportExt(ctx, 1, 1);
}

// ---- WToolDispatcher ----

WToolDispatcher::WToolDispatcher() : m_active(nullptr), m_stack(10), m_registeredTools(10) {}

WToolDispatcher::~WToolDispatcher() {
    // Registered tools go first and take their names out of the stack, so ClearToolStack never
    // reads a flag from a deleted tool.
    DeleteRegisteredTools();
    ClearToolStack();
}

int WToolDispatcher::RegisterTool(WGraphicViewSite *site, UINT command, WToolHandler *tool) {
    if (tool == nullptr) return 0;
    // Marked before any switch, because the stack code deletes tools without this mark when their
    // entry goes. From here on the dispatcher owns the tool.
    tool->m_registered = 1;
    tool->m_commandId = static_cast<int32_t>(command);
    m_registeredTools.AddTail(tool);
    // The first tool registered while none is active becomes active at once.
    if (m_active == nullptr) SwitchTool(site, tool, 0);
    return 1;
}

int WToolDispatcher::SelectToolByCommand(WGraphicViewSite *site, UINT command, int keepStack) {
    // Choosing the tool that is already active succeeds without a Leave and Enter, so its work in
    // progress is not disturbed.
    if (m_active != nullptr && m_active->GetCommandId() == command) return 1;
    for (POSITION pos = m_registeredTools.GetHeadPosition(); pos != nullptr;) {
        auto *tool = static_cast<WToolHandler *>(m_registeredTools.GetNext(pos));
        // Tools are tried in the order of registration, so with two on the same command the first
        // one wins.
        if (tool->GetCommandId() != command) continue;
        SwitchTool(site, tool, keepStack);
        return 1;
    }
    return 0;
}

void WToolDispatcher::SwitchTool(WGraphicViewSite *site, WToolHandler *tool, int keepStack) {
    // Leave must come before the stack is cleared, because clearing can delete the active tool.
    // Clearing in turn comes before the push, which records m_active as the tool to return to:
    // null after a clear, the old tool when the stack is kept.
    if (m_active != nullptr) m_active->Leave(site);
    if (!keepStack) ClearToolStack(site);
    PushTool(site, tool, nullptr);
}

int WToolDispatcher::PushTool(WGraphicViewSite *site, WToolHandler *tool, ToolDoneCallback callback) {
    // The earlier active tool is stored in the entry, so PopTool can restore it without looking at
    // the rest of the stack.
    auto *entry = new StackEntry{tool, m_active, callback};
    m_stack.AddTail(entry);
    m_active = tool;
    if (tool != nullptr) {
        // The owner is set before Enter, so the tool can already reach its dispatcher there.
        tool->m_owner = this;
        tool->Enter(site);
    }
    return 1;
}

// Calls neither Leave on the finished tool nor Enter on the one that becomes active again; the
// callback is the place to react. Returns null for an empty stack, otherwise the tool active at
// the end.
WToolHandler *WToolDispatcher::PopTool(WGraphicViewSite *site, int completed) {
    if (m_stack.IsEmpty()) return nullptr;
    int more = 0;
    do {
        auto *entry = static_cast<StackEntry *>(m_stack.RemoveTail());
        if (entry->tool != nullptr && !entry->tool->m_registered) delete entry->tool;
        m_active = entry->previous;
        more = 0;
        // The callback receives the tool that is active again, not the finished one, which is
        // already deleted if it was unregistered. By setting more to nonzero it ends the next
        // entry as well, with the same completed value: if B lies on A and B's callback asks for
        // more, A is popped too, and its own callback decides whether to go on.
        if (entry->callback != nullptr) entry->callback(site, m_active, completed, &more);
        delete entry;
    } while (!m_stack.IsEmpty() && more);
    // When nothing is left active, the first registered tool takes over, so input has a receiver
    // as long as one is registered.
    if (m_active == nullptr && !m_registeredTools.IsEmpty())
        SwitchTool(site, static_cast<WToolHandler *>(m_registeredTools.GetHead()), 0);
    return m_active;
}

int WToolDispatcher::ClearToolStack(WGraphicViewSite *site) {
    while (!m_stack.IsEmpty()) {
        auto *entry = static_cast<StackEntry *>(m_stack.RemoveHead());
        WToolHandler *tool = entry->tool;
        if (tool != nullptr && !tool->m_registered) {
            // A tracker dropped in mid-drag takes its feedback and the capture with it.
            if (site != nullptr) {
                // Needs the tool alive, as hiding goes through its own DrawFeedback; without a
                // site this step is skipped.
                if (tool->m_feedbackShown) tool->Activate(site, 0);
                if (site->HasCapture()) ::ReleaseCapture();
            }
            // Cleared before the deletion, so m_active does not point at freed memory.
            if (m_active == tool) m_active = nullptr;
            delete tool;
        }
        delete entry;
    }
    m_active = nullptr;
    return 1;
}

int WToolDispatcher::DeleteRegisteredTools() {
    while (!m_registeredTools.IsEmpty()) {
        auto *tool = static_cast<WToolHandler *>(m_registeredTools.RemoveHead());
        // Entries of the stack may still name it: they must not delete it again.
        for (POSITION pos = m_stack.GetHeadPosition(); pos != nullptr;) {
            auto *entry = static_cast<StackEntry *>(m_stack.GetNext(pos));
            if (entry->tool == tool) entry->tool = nullptr;
            // A tool can also be the return target of an entry above it, so both fields are
            // checked before the tool is deleted.
            if (entry->previous == tool) entry->previous = nullptr;
        }
        if (m_active == tool) m_active = nullptr;
        delete tool;
    }
    return 1;
}

void WToolDispatcher::RemoveAllTools() {
    // Same order as in the destructor, for the same reason; afterwards the dispatcher is empty and
    // can take new tools.
    DeleteRegisteredTools();
    ClearToolStack();
}

UINT WToolDispatcher::GetActiveCommand() const { return m_active != nullptr ? m_active->GetCommandId() : 0; }

int WToolDispatcher::Enter(WGraphicViewSite *site) { return m_active != nullptr && m_active->Enter(site) ? 1 : 0; }

int WToolDispatcher::Leave(WGraphicViewSite *site) {
    if (m_active == nullptr) return 0;
    // The result is kept before m_active is cleared. Stack entries stay as they are, and calls to
    // the dispatcher answer 0 until another tool becomes active.
    const int result = m_active->Leave(site);
    m_active = nullptr;
    return result;
}

int WToolDispatcher::DrawFeedback(WGraphicViewSite *site, CGIContext *ctx) {
    return m_active != nullptr ? m_active->DrawFeedback(site, ctx) : 0;
}

int WToolDispatcher::Activate(WGraphicViewSite *site, int on) {
    return m_active != nullptr ? m_active->Activate(site, on) : 0;
}

// Turns any nonzero answer into 1 and gives 0 without an active tool. DrawFeedback, Activate and
// HandleAtPoint do not use it, because their callers get the tool's own number.
#define W_FORWARD(call) return m_active != nullptr && m_active->call ? 1 : 0

int WToolDispatcher::OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) {
    W_FORWARD(OnButtonDown(site, flags, point));
}
int WToolDispatcher::OnButtonDblClk(WGraphicViewSite *site, UINT flags, POINT point) {
    W_FORWARD(OnButtonDblClk(site, flags, point));
}
int WToolDispatcher::OnButtonUp(WGraphicViewSite *site, UINT flags, POINT point) { W_FORWARD(OnButtonUp(site, flags, point)); }
int WToolDispatcher::OnMouseMove(WGraphicViewSite *site, UINT flags, POINT point) {
    W_FORWARD(OnMouseMove(site, flags, point));
}
int WToolDispatcher::ReservedPointerEvent(WGraphicViewSite *site, UINT flags, POINT point) {
    W_FORWARD(ReservedPointerEvent(site, flags, point));
}
int WToolDispatcher::OnContextMenu(WGraphicViewSite *site, UINT flags, POINT point) {
    W_FORWARD(OnContextMenu(site, flags, point));
}
int WToolDispatcher::OnSelectionChanged(WGraphicViewSite *site) { W_FORWARD(OnSelectionChanged(site)); }
int WToolDispatcher::OnKeyDown(WGraphicViewSite *site, UINT key, UINT repeat, UINT keyFlags) {
    W_FORWARD(OnKeyDown(site, key, repeat, keyFlags));
}
int WToolDispatcher::OnKeyUp(WGraphicViewSite *site, UINT key, UINT repeat, UINT keyFlags) {
    W_FORWARD(OnKeyUp(site, key, repeat, keyFlags));
}
int WToolDispatcher::OnChar(WGraphicViewSite *site, UINT character, UINT repeat, UINT keyFlags) {
    W_FORWARD(OnChar(site, character, repeat, keyFlags));
}
int WToolDispatcher::UpdateCommandUI(CCmdUI *cmdUI) { W_FORWARD(UpdateCommandUI(cmdUI)); }
int WToolDispatcher::ExecuteCommand(WGraphicViewSite *site, UINT command) { W_FORWARD(ExecuteCommand(site, command)); }
int WToolDispatcher::GetUndoText(CString &text) { W_FORWARD(GetUndoText(text)); }
int WToolDispatcher::GetRedoText(CString &text) { W_FORWARD(GetRedoText(text)); }
int WToolDispatcher::HandleAtPoint(POINT point, int grow) {
    return m_active != nullptr ? m_active->HandleAtPoint(point, grow) : 0;
}

#undef W_FORWARD

void MakeViewPickRect(WGraphicViewSite *site, POINT device, int halfSize, WorldRect *rect) {
    if (rect == nullptr) return;
    // A press at (100, 50) with a half size of 3 gives 97, 47, 103, 53. If the site leaves the
    // values alone, the result is 97, 53, 103, 47: world rectangles hold the larger y in second
    // place. Taking minimum and maximum gives this order whether or not the site's mapping turns
    // the axes over.
    RECT r = {device.x - halfSize, device.y - halfSize, device.x + halfSize, device.y + halfSize};
    if (site != nullptr) site->DeviceToWorldRect(&r);
    *rect = WorldRect{std::min(r.left, r.right), std::max(r.top, r.bottom), std::max(r.left, r.right),
                      std::min(r.top, r.bottom)};
}
