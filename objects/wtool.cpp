// Tools of the graphic object model until the model is built: the dispatcher holds
// and forwards, the tools take nothing.
#include "wtool.h"

#include <cstdlib>

WGraphicViewSite::~WGraphicViewSite() = default;

WGraphicAttributeSite::WGraphicAttributeSite() : m_document(nullptr) {}
WGraphicAttributeSite::~WGraphicAttributeSite() = default;

WGraphicSelectionSite::WGraphicSelectionSite() : m_document(nullptr) {}
WGraphicSelectionSite::~WGraphicSelectionSite() = default;

WToolHandler::WToolHandler() = default;
WToolHandler::~WToolHandler() = default;
void WToolHandler::Enter(WGraphicViewSite *) {}
void WToolHandler::Leave(WGraphicViewSite *) {}
int WToolHandler::DrawFeedback(WGraphicViewSite *, CGIContext *) { return 0; }
void WToolHandler::Activate(WGraphicViewSite *, int) {}
int WToolHandler::OnButtonDown(WGraphicViewSite *, UINT, POINT) { return 0; }
int WToolHandler::OnButtonDblClk(WGraphicViewSite *, UINT, POINT) { return 0; }
int WToolHandler::OnButtonUp(WGraphicViewSite *, UINT, POINT) { return 0; }
int WToolHandler::OnMouseMove(WGraphicViewSite *, UINT, POINT) { return 0; }
int WToolHandler::HandleAtPoint(POINT, int) { return 0; }

SIZE WSelectTool::GetHandleExtent(WGraphicViewSite *site) {
    RECT r = {0, 0, 5, 5};
    if (site != nullptr) site->DeviceToGraphicsRect(r);
    SIZE size = {std::abs(r.right - r.left), std::abs(r.bottom - r.top)};
    return size;
}

BOOL WHandleTracker::IsOnHandle(WToolHandler *tool, POINT point) {
    return tool != nullptr && tool->HandleAtPoint(point, 5) > 0;
}

WToolDispatcher::WToolDispatcher() : m_active(-1), m_activeCommand(0) {}

WToolDispatcher::~WToolDispatcher() { RemoveAllTools(); }

void WToolDispatcher::RegisterTool(WToolHandler *tool, UINT command) {
    if (tool == nullptr) return;
    m_tools.push_back(Entry{tool, command});
    if (m_active < 0) {
        m_active = 0;
        m_activeCommand = command;
    }
}

void WToolDispatcher::RemoveAllTools() {
    for (Entry &e : m_tools) delete e.tool;
    m_tools.clear();
    m_active = -1;
    m_activeCommand = 0;
}

BOOL WToolDispatcher::SelectToolByCommand(WGraphicViewSite *site, UINT command) {
    for (size_t i = 0; i < m_tools.size(); ++i) {
        if (m_tools[i].command != command) continue;
        if (WToolHandler *old = GetActiveTool()) old->Leave(site);
        m_active = static_cast<int>(i);
        m_activeCommand = command;
        m_tools[i].tool->Enter(site);
        return TRUE;
    }
    return FALSE;
}

WToolHandler *WToolDispatcher::GetActiveTool() const {
    return m_active >= 0 && m_active < static_cast<int>(m_tools.size()) ? m_tools[m_active].tool : nullptr;
}

void WToolDispatcher::Leave(WGraphicViewSite *site) {
    if (WToolHandler *t = GetActiveTool()) t->Leave(site);
}

int WToolDispatcher::DrawFeedback(WGraphicViewSite *site, CGIContext *ctx) {
    WToolHandler *t = GetActiveTool();
    return t != nullptr ? t->DrawFeedback(site, ctx) : 0;
}

void WToolDispatcher::Activate(WGraphicViewSite *site, int active) {
    if (WToolHandler *t = GetActiveTool()) t->Activate(site, active);
}

int WToolDispatcher::OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) {
    WToolHandler *t = GetActiveTool();
    return t != nullptr ? t->OnButtonDown(site, flags, point) : 0;
}

int WToolDispatcher::OnButtonDblClk(WGraphicViewSite *site, UINT flags, POINT point) {
    WToolHandler *t = GetActiveTool();
    return t != nullptr ? t->OnButtonDblClk(site, flags, point) : 0;
}

int WToolDispatcher::OnButtonUp(WGraphicViewSite *site, UINT flags, POINT point) {
    WToolHandler *t = GetActiveTool();
    return t != nullptr ? t->OnButtonUp(site, flags, point) : 0;
}

int WToolDispatcher::OnMouseMove(WGraphicViewSite *site, UINT flags, POINT point) {
    WToolHandler *t = GetActiveTool();
    return t != nullptr ? t->OnMouseMove(site, flags, point) : 0;
}
