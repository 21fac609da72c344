/* The text tool: writes new texts and edits existing ones in place through an edit
 * session of the text engine, answers the edit commands and runs the system's modeless
 * find (and replace) dialog on the edited text.
 *
 * A click on a text object edits a copy of its geometry; a click elsewhere edits a new
 * empty text at that point. When the editing ends the copy goes back to the object (or
 * deletes it when it was emptied), and a new text that is not empty becomes a new
 * object through the attribute site. While a text tool is active, graphic texts are hit
 * anywhere inside their bounds. */
#ifndef NORVA_OBJECTS_UI_TOOLS_WTEXTTOOL_H
#define NORVA_OBJECTS_UI_TOOLS_WTEXTTOOL_H

#include <windows.h>

#include <cstdint>

#include "classlib/classlib.h"
#include "objects/ui/tools/wtoolbase.h"

class CFindReplaceDialog;
class CPropertySheet;
class CWnd;
class WGeoText;
struct TextEditSession;
struct TextFormatRecord;

/* Command ids the tool answers. */
enum : UINT {
    WTEXT_CMD_PROPERTIES = 53400,
    WTEXT_CMD_APPLY_PAGE = 53420,
    WTEXT_CMD_APPLY = 59904,
    WTEXT_CMD_DELETE = 57632,
    WTEXT_CMD_COPY = 57634,
    WTEXT_CMD_CUT = 57635,
    WTEXT_CMD_FIND = 57636,
    WTEXT_CMD_PASTE = 57637,
    WTEXT_CMD_REPLACE = 57641,
    WTEXT_CMD_UNDO = 57643,
    WTEXT_CMD_REDO = 57644,
};

/* Cursor resource of the tool; the command it is registered under. */
constexpr int32_t WTEXT_TOOL_CURSOR = 25611;
constexpr UINT WTEXT_TOOL_COMMAND = 33049;

class WTextTool : public WToolHandler {
public:
    WTextTool();
    /* Ends any editing without a site (nothing is handed back) and closes the find
     * dialog. */
    ~WTextTool() override;

    /* Registers "commdlg_FindReplace" (once per process) and answers its number. */
    static UINT GetFindReplaceMessage();
    /* Whether a text tool is active (graphic texts then hit on their whole bounds). */
    static BOOL IsTextToolActive();

    int Enter(WGraphicViewSite *site) override;
    int Leave(WGraphicViewSite *site) override;
    int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx) override;
    int OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnButtonDblClk(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnButtonUp(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnMouseMove(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnKeyDown(WGraphicViewSite *site, UINT key, UINT repeat, UINT keyFlags) override;
    int OnKeyUp(WGraphicViewSite *site, UINT key, UINT repeat, UINT keyFlags) override;
    int OnChar(WGraphicViewSite *site, UINT character, UINT repeat, UINT keyFlags) override;
    int UpdateCommandUI(CCmdUI *cmdUI) override;
    int ExecuteCommand(WGraphicViewSite *site, UINT command) override;
    int GetUndoText(CString &text) override;
    int GetRedoText(CString &text) override;

    /* Keeps a copy of the record; the handles its mask names (bit 0 fill, bit 1
     * outline) are copied as new handles on the same attributes. Null drops them. */
    void SetDefaultAttributes(const TextFormatRecord *record);
    /* Null until defaults were set. */
    const TextFormatRecord *GetDefaultAttributes() const { return m_defaults; }

    /* A copy of the selection's single text geometry (the caller owns it), or null. */
    WGeoText *GetSelectedText(WGraphicViewSite *site);
    /* Opens the session on `text` (taken over); the new-text flag says how it ends. */
    void BeginEditing(WGraphicViewSite *site, WGeoText *text);
    /* Ends the session and hands the result back through the site's selection or
     * attribute site; with no site the result is dropped. */
    void EndEditing(WGraphicViewSite *site);
    /* The edited text's bounds in client pixels, grown by 10, invalidated. */
    void InvalidateText(WGraphicViewSite *site);
    /* Applies the record's groups to the whole edited text as one text action. */
    void ApplyFormat(WGraphicViewSite *site, const TextFormatRecord *record);

    /* Opens the find dialog (replace: with replacing) while a text is edited and no
     * dialog is open; 1 when it opened. */
    int OpenFindDialog(WGraphicViewSite *site, BOOL replace);
    /* One request of the dialog (the owner window's registered message). */
    void OnFindReplace(CFindReplaceDialog *dialog);

    BOOL IsEditing() const { return m_session != nullptr; }
    WGeoText *GetEditedText() const { return m_editedText; }
    int32_t IsNewText() const { return m_newText; }
    TextEditSession *GetSession() const { return m_session; }
    CPropertySheet *GetPropertySheet() const { return m_propertySheet; }
    CFindReplaceDialog *GetFindDialog() const { return m_findDialog; }
    /* The hidden window that owns the dialog, or null. */
    HWND GetFindOwner() const;
    const CString &GetFindText() const { return m_findText; }
    const CString &GetReplaceText() const { return m_replaceText; }

protected:
    /* The text property sheet of the tool (53400), run modally, and the application of
     * its active page (53420) or of every changed page (59904) (wtextsheet.h). */
    virtual void RunPropertySheet(WGraphicViewSite *site);
    virtual void ApplyPropertySheet(WGraphicViewSite *site, UINT command);

    /* Passes a window message to the session with a context of the view. */
    int PassMessage(WGraphicViewSite *site, UINT message, WPARAM wParam, LPARAM lParam);
    /* Whether the world point lies inside the edited text's normalised bounds. */
    BOOL IsOverEditedText(const POINT &world) const;

    TextFormatRecord *m_defaults;
    WGeoText *m_editedText;
    int32_t m_newText;
    TextEditSession *m_session;
    CPropertySheet *m_propertySheet;
    WGraphicViewSite *m_findSite;
    CWnd *m_findOwner;
    CString m_findText;
    CString m_replaceText;

private:
    friend class WTextFindOwner;

    /* Replace-all: one pass from the text's start, each match replaced once; the
     * number of replacements. */
    int ReplaceAllOnce(CGIContext *ctx, const CString &search, const CString &replacement, int matchCase);
    void CloseFindOwner();

    CFindReplaceDialog *m_findDialog;
};

#endif
