/* Interactive tools of the graphic object model as far as the map view drives them:
 * the tool handler interface, the dispatcher that holds the tools by command and
 * forwards mouse work to the active one, the sites through which tools reach the
 * view, and the two handle questions the view asks before giving a press to a tool.
 * The tools themselves have no behaviour of their own yet. */
#ifndef NORVA_OBJECTS_WTOOL_H
#define NORVA_OBJECTS_WTOOL_H

#include <windows.h>

#include <vector>

struct CGIContext;
class WUndoableObject;
class WToolHandler;

/* The view as tools see it. */
class WGraphicViewSite {
public:
    virtual ~WGraphicViewSite();
    /* Client pixels to annotation units, in place. */
    virtual void DeviceToGraphicsRect(RECT &rect) = 0;
};

/* Default attributes of new objects; the document they belong to. */
class WGraphicAttributeSite {
public:
    WGraphicAttributeSite();
    virtual ~WGraphicAttributeSite();
    void SetDocument(WUndoableObject *document) { m_document = document; }
    WUndoableObject *GetDocument() const { return m_document; }

private:
    WUndoableObject *m_document;
};

/* The document's selection as tools see it. */
class WGraphicSelectionSite {
public:
    WGraphicSelectionSite();
    virtual ~WGraphicSelectionSite();
    void SetDocument(WUndoableObject *document) { m_document = document; }
    WUndoableObject *GetDocument() const { return m_document; }

private:
    WUndoableObject *m_document;
};

/* One tool. Mouse operations answer non-zero when they took the event. */
class WToolHandler {
public:
    WToolHandler();
    virtual ~WToolHandler();
    WToolHandler(const WToolHandler &) = delete;
    WToolHandler &operator=(const WToolHandler &) = delete;

    virtual void Enter(WGraphicViewSite *site);
    virtual void Leave(WGraphicViewSite *site);
    virtual int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx);
    virtual void Activate(WGraphicViewSite *site, int active);
    virtual int OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point);
    virtual int OnButtonDblClk(WGraphicViewSite *site, UINT flags, POINT point);
    virtual int OnButtonUp(WGraphicViewSite *site, UINT flags, POINT point);
    virtual int OnMouseMove(WGraphicViewSite *site, UINT flags, POINT point);
    /* Number (from 1) of the selection handle whose rectangle, grown by `grow`
     * pixels, holds the client point; 0 for none. */
    virtual int HandleAtPoint(POINT point, int grow);
};

/* The selection tool. */
class WSelectTool : public WToolHandler {
public:
    /* A 5-by-5-pixel rectangle in annotation units through the site: its absolute
     * width and height. */
    static SIZE GetHandleExtent(WGraphicViewSite *site);
};

class WHandleTracker {
public:
    /* Whether the client point lies on one of the tool's selection handles (handle
     * rectangles grown by 5 pixels). */
    static BOOL IsOnHandle(WToolHandler *tool, POINT point);
};

/* The view's tools, one active. Owns the tools it is given. */
class WToolDispatcher {
public:
    WToolDispatcher();
    ~WToolDispatcher();
    WToolDispatcher(const WToolDispatcher &) = delete;
    WToolDispatcher &operator=(const WToolDispatcher &) = delete;

    /* Adds the tool under the command; the first one added is active. */
    void RegisterTool(WToolHandler *tool, UINT command);
    void RemoveAllTools();
    /* The old tool leaves, the tool of the command enters; FALSE (nothing changed)
     * for a command without a tool. */
    BOOL SelectToolByCommand(WGraphicViewSite *site, UINT command);
    UINT GetActiveCommand() const { return m_activeCommand; }
    WToolHandler *GetActiveTool() const;
    int GetToolCount() const { return static_cast<int>(m_tools.size()); }

    // Forwarded to the active tool; 0 without one.
    void Leave(WGraphicViewSite *site);
    int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx);
    void Activate(WGraphicViewSite *site, int active);
    int OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point);
    int OnButtonDblClk(WGraphicViewSite *site, UINT flags, POINT point);
    int OnButtonUp(WGraphicViewSite *site, UINT flags, POINT point);
    int OnMouseMove(WGraphicViewSite *site, UINT flags, POINT point);

private:
    struct Entry {
        WToolHandler *tool;
        UINT command;
    };
    std::vector<Entry> m_tools;
    int m_active;
    UINT m_activeCommand;
};

#endif
