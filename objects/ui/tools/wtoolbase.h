/* Tools of the graphic view: the tool base, the dispatcher that hands a view's events
 * to the active tool (with a stack of temporary tools for drags), and the three sites
 * through which tools reach the view, the default attributes and the selection.
 *
 * Points of tool events are client pixels; handlers answer nonzero when they took the
 * event. Key-state flags are those of the mouse messages (4 Shift, 8 Ctrl). */
#ifndef NORVA_OBJECTS_UI_TOOLS_WTOOLBASE_H
#define NORVA_OBJECTS_UI_TOOLS_WTOOLBASE_H

#include <windows.h>

#include <cstdint>

#include "classlib/classlib.h"
#include "objects/objects.h"

class CCmdUI;
class CDC;
class CMenu;
class CString;
class CWnd;
struct CGIContext;
class WGeoShape;
class WGraphicAttributeSite;
class WGraphicSelectionSite;
class WToolDispatcher;
struct WorldRect;

/* The view as tools see it. The defaults do nothing and answer 0 or none. */
class WGraphicViewSite {
public:
    explicit WGraphicViewSite(WGraphicAttributeSite *attributes = nullptr, WGraphicSelectionSite *selection = nullptr);
    virtual ~WGraphicViewSite();
    virtual CWnd *GetView();
    virtual CWnd *GetParentFrame();
    virtual void GetClientRect(RECT *rect);
    virtual int CanDragOut();
    virtual void BeginDragOut(const RECT &world, int32_t dx, int32_t dy, UINT flags);
    virtual void OnPointerDown();
    virtual int HasCapture();
    virtual int SetCapture();
    virtual CDC *CreateClientDC();
    virtual CDC *CreatePreparedDC();
    virtual CGIContext *GetDrawContext();
    virtual int ReleaseDrawContext(CGIContext *ctx);
    virtual void ClientToScreenRect(RECT *rect);
    virtual void ClientToScreenPoint(POINT *point);
    /* Client pixels to world units in place; the default goes through
     * DeviceToGraphicsRect, the form the map view implements. */
    virtual void DeviceToWorldRect(RECT *rect);
    virtual void DeviceToWorldPoint(POINT *point);
    virtual void WorldToDevicePoint(POINT *point);
    virtual void WorldToDeviceRect(RECT *rect);
    virtual void ReservedHook(int32_t value);
    virtual void SnapWorldPoint(POINT *point);
    virtual void SnapDeviceRect(RECT *rect);
    virtual void SnapDevicePoint(POINT *point);
    virtual void ShowPrompt(LPCSTR text);
    virtual void DeviceToGraphicsRect(RECT &rect);

    WGraphicAttributeSite *GetAttributeSite() const { return m_attributeSite; }
    WGraphicSelectionSite *GetSelectionSite() const { return m_selectionSite; }

private:
    WGraphicAttributeSite *m_attributeSite;
    WGraphicSelectionSite *m_selectionSite;
};

/* What the attribute and selection sites hold: the document they work on (none at start). */
class WDocumentSite {
public:
    void SetDocument(WUndoableObject *document) { m_document = document; }
    WUndoableObject *GetDocument() const { return m_document; }

private:
    WUndoableObject *m_document = nullptr;
};

/* Default attributes of new objects and the document's hit test. */
class WGraphicAttributeSite : public WDocumentSite {
public:
    WGraphicAttributeSite();
    virtual ~WGraphicAttributeSite();
    virtual void CreateTextObject(WGeoShape *geometry);
    virtual void CreateShapeObject(WGeoShape *geometry);
    virtual void OnRectCancelled(const RECT &world);
    virtual void OnRectDone(const RECT &world);
    virtual void ReservedNotify(int32_t value);
    /* Base: HitTest (x, y). */
    virtual WGraphicObject *HitTestNear(int32_t x, int32_t y, int32_t dx, int32_t dy);
    virtual WGraphicObject *HitTest(int32_t x, int32_t y);
};

/* The document's selection as tools see it; the changes open undo steps. */
class WGraphicSelectionSite : public WDocumentSite {
public:
    WGraphicSelectionSite();
    virtual ~WGraphicSelectionSite();
    virtual int GetCount();
    virtual RECT GetBounds(RECT *rect);
    /* Base: IsSelectedAt (x, y, 0). */
    virtual int IsSelectedNear(int32_t x, int32_t y, int32_t dx, int32_t dy);
    virtual int IsSelectedAt(int32_t x, int32_t y, int32_t hitFlag);
    virtual void SelectNone();
    /* Base: SelectAt (x, y, extend, enter groups, 0). */
    virtual int SelectNear(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t extend, int32_t enterGroups);
    virtual int SelectAt(int32_t x, int32_t y, int32_t extend, int32_t enterGroups, int32_t hitFlag);
    virtual int SelectInRect(const RECT &world, int32_t extend);
    virtual void SelectNext();
    virtual void SelectPrevious();
    virtual int SingleGeometryIsKindOf(const CRuntimeClass *cls);
    virtual WGeoShape *GetSingleGeometry();
    virtual void ReplaceSingleGeometry(const WGeoShape *geometry);
    virtual void SetEditState(int32_t editing, WGeoShape *substitute);
    virtual void OffsetBy(int32_t dx, int32_t dy);
    virtual void Transform(const WTransform2D &t);
    virtual int CanToggleHandles();
    virtual POINT GetReferencePoint(POINT *point);
    virtual void SetReferencePoint(int32_t x, int32_t y);
    virtual int GetAnchorPoints(WPointArray &points);
};

/* A drawing context of the view for the length of a scope (none when the view has
 * none to give). */
class WViewDrawContext {
public:
    explicit WViewDrawContext(WGraphicViewSite *site)
        : m_site(site), m_ctx(site != nullptr ? site->GetDrawContext() : nullptr) {}
    ~WViewDrawContext() {
        if (m_site != nullptr && m_ctx != nullptr) m_site->ReleaseDrawContext(m_ctx);
    }
    WViewDrawContext(const WViewDrawContext &) = delete;
    WViewDrawContext &operator=(const WViewDrawContext &) = delete;
    CGIContext *Get() const { return m_ctx; }

private:
    WGraphicViewSite *m_site;
    CGIContext *m_ctx;
};

/* The pick rectangle around a client point, converted through the view: the world
 * rectangle of halfSize pixels each way, top the larger y. */
void MakeViewPickRect(WGraphicViewSite *site, POINT device, int halfSize, WorldRect *rect);

/* One tool. */
class WToolHandler {
public:
    WToolHandler();
    virtual ~WToolHandler();
    WToolHandler(const WToolHandler &) = delete;
    WToolHandler &operator=(const WToolHandler &) = delete;

    virtual int Enter(WGraphicViewSite *site);
    virtual int Leave(WGraphicViewSite *site);
    /* Draws the feedback in an inverting mode (twice removes it); the base draws
     * nothing and marks the feedback shown. */
    virtual int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx);
    /* Shows (on) or hides the feedback once; answers the feedback flag when nothing
     * changes. */
    virtual int Activate(WGraphicViewSite *site, int on);
    virtual int OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point);
    virtual int OnButtonDblClk(WGraphicViewSite *site, UINT flags, POINT point);
    virtual int OnButtonUp(WGraphicViewSite *site, UINT flags, POINT point);
    virtual int OnMouseMove(WGraphicViewSite *site, UINT flags, POINT point);
    virtual int ReservedPointerEvent(WGraphicViewSite *site, UINT flags, POINT point);
    virtual int OnContextMenu(WGraphicViewSite *site, UINT flags, POINT point);
    virtual int ReservedQuery();
    virtual int OnSelectionChanged(WGraphicViewSite *site);
    virtual int OnKeyDown(WGraphicViewSite *site, UINT key, UINT repeat, UINT keyFlags);
    virtual int OnKeyUp(WGraphicViewSite *site, UINT key, UINT repeat, UINT keyFlags);
    virtual int OnChar(WGraphicViewSite *site, UINT character, UINT repeat, UINT keyFlags);
    virtual int UpdateCommandUI(CCmdUI *cmdUI);
    virtual int ExecuteCommand(WGraphicViewSite *site, UINT command);
    virtual int GetUndoText(CString &text);
    virtual int GetRedoText(CString &text);
    /* The context menu of the tool from the resource library; the caller deletes it. */
    virtual CMenu *LoadContextMenu();
    /* Number (from 1) of the selection handle whose rectangle, grown by `grow` pixels,
     * holds the client point; 0 for none. */
    virtual int HandleAtPoint(POINT point, int grow);

    void SetCursorResource(int32_t cursorId, HMODULE module);
    /* Device pixels: text mapping, unit window and viewport at the origin. */
    static void UseDeviceUnits(CGIContext *ctx);

    int32_t IsFeedbackShown() const { return m_feedbackShown; }
    UINT GetCommandId() const { return static_cast<UINT>(m_commandId); }
    int32_t IsRegistered() const { return m_registered; }
    WToolDispatcher *GetOwner() const { return m_owner; }

protected:
    friend class WToolDispatcher;

    int32_t m_feedbackShown;
    POINT m_anchor;
    UINT m_buttonFlags;
    POINT m_current;
    int32_t m_commandId;
    int32_t m_cursorId;
    HMODULE m_cursorModule;
    int32_t m_promptId;
    int32_t m_contextMenuId;
    int32_t m_registered;
    WToolDispatcher *m_owner;
};

/* A tool whose feedback shows while it is the active one: entering shows it, leaving
 * removes it. */
class WFeedbackTool : public WToolHandler {
public:
    int Enter(WGraphicViewSite *site) override;
    int Leave(WGraphicViewSite *site) override;
};

/* What a pushed tool reports when it is popped: the site, the tool active again, whether
 * the work was completed, and a continue flag (0 on entry) that pops one more entry. */
typedef void (*ToolDoneCallback)(WGraphicViewSite *site, WToolHandler *tool, int completed, int *continuePopping);

/* The view's tools: registered ones (owned) and a stack of pushed ones. */
class WToolDispatcher : public WToolHandler {
public:
    WToolDispatcher();
    /* DeleteRegisteredTools, then ClearToolStack. */
    ~WToolDispatcher() override;

    /* The first registered tool becomes active. */
    int RegisterTool(WGraphicViewSite *site, UINT command, WToolHandler *tool);
    void RegisterTool(WToolHandler *tool, UINT command) { RegisterTool(nullptr, command, tool); }
    /* 1 at once when the active tool has the command; 0 for a command without a tool. */
    int SelectToolByCommand(WGraphicViewSite *site, UINT command, int keepStack = 0);
    void SwitchTool(WGraphicViewSite *site, WToolHandler *tool, int keepStack);
    int PushTool(WGraphicViewSite *site, WToolHandler *tool, ToolDoneCallback callback);
    WToolHandler *PopTool(WGraphicViewSite *site, int completed);
    /* Deletes the pushed tools that are not registered, calling no callback. With a
     * site, a tool whose feedback is on the screen removes it first and a held capture
     * is released. */
    int ClearToolStack(WGraphicViewSite *site = nullptr);
    int DeleteRegisteredTools();
    UINT GetActiveCommand() const;
    WToolHandler *GetActiveTool() const { return m_active; }
    int GetToolCount() const { return m_registeredTools.GetCount(); }
    int GetStackDepth() const { return m_stack.GetCount(); }
    void RemoveAllTools();

    int Enter(WGraphicViewSite *site) override;
    /* The active tool's answer; the dispatcher then has no active tool. */
    int Leave(WGraphicViewSite *site) override;
    int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx) override;
    int Activate(WGraphicViewSite *site, int on) override;
    int OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnButtonDblClk(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnButtonUp(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnMouseMove(WGraphicViewSite *site, UINT flags, POINT point) override;
    int ReservedPointerEvent(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnContextMenu(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnSelectionChanged(WGraphicViewSite *site) override;
    int OnKeyDown(WGraphicViewSite *site, UINT key, UINT repeat, UINT keyFlags) override;
    int OnKeyUp(WGraphicViewSite *site, UINT key, UINT repeat, UINT keyFlags) override;
    int OnChar(WGraphicViewSite *site, UINT character, UINT repeat, UINT keyFlags) override;
    int UpdateCommandUI(CCmdUI *cmdUI) override;
    int ExecuteCommand(WGraphicViewSite *site, UINT command) override;
    int GetUndoText(CString &text) override;
    int GetRedoText(CString &text) override;
    int HandleAtPoint(POINT point, int grow) override;

private:
    struct StackEntry {
        WToolHandler *tool;
        WToolHandler *previous;
        ToolDoneCallback callback;
    };

    WToolHandler *m_active;
    CPtrList m_stack;
    CPtrList m_registeredTools;
};

#endif
