/* The fill page: a row of fill-type buttons, one visible panel per fill kind, Apply, an
 * edit button the current panel answers and the tile-editing button. The page never
 * edits a fill in place: it works on its FillDialogState, which keeps the current record
 * and one remembered part per kind, and hands the current record to its owner through
 * the change callback when the user applies. The state's functions serve the panels and
 * the stand-alone fill dialogs too. */
#ifndef NORVA_FILLS_UI_FILLPAGE_H
#define NORVA_FILLS_UI_FILLPAGE_H

#include <windows.h>

#include <cstdint>

#include "fills/ui/fillhost.h"
#include "fills/ui/resdialog.h"
#include "fills/ui/tileedit.h"
#include "ui/framework/framework.h"

class WFillPanel;

enum {
    FILLPAGE_APPLY = 6000,
    FILLPAGE_EDIT = 6001,
    FILLPAGE_TWO_COLOR_STATIC = 6002,
    FILLPAGE_TILE_EDIT = 6016,
    FILLPAGE_PANEL_PLACE = 2999,
    /* Fill-type buttons. */
    FILLPAGE_BUTTON_FOUNTAIN = 6004,
    FILLPAGE_BUTTON_TWO_COLOR = 6005,
    FILLPAGE_BUTTON_VECTOR = 6006,
    FILLPAGE_BUTTON_TEXTURE = 6007,
    FILLPAGE_BUTTON_NONE = 6019,
    FILLPAGE_BUTTON_UNIFORM = 6020,
    FILLPAGE_BUTTON_POSTSCRIPT = 6021,
    FILLPAGE_BUTTON_FULL_COLOR = 6023,
    /* Messages between the page, its panels and their owners. */
    FILLPAGE_MSG_DIALOG_SHOWN = 0x5090,  // wParam dialog window, lParam help id (0: closed)
    FILLPAGE_MSG_UPDATE_MENU = 0x5092,
    FILLPAGE_MSG_REFRESH = 0x5094,       // wParam FILLPAGE_REFRESH_HIDE_APPLY hides Apply
    FILLPAGE_REFRESH_HIDE_APPLY = 1001,
    FILLPAGE_APPLY_NOW = 59904,
    FILLPAGE_OWNER_APPLY = 53420,
};

/* Panel slots of the page, in the order of the page's pointers. */
enum FillPanelSlot {
    FILL_SLOT_NONE,
    FILL_SLOT_UNIFORM,
    FILL_SLOT_TWO_COLOR,
    FILL_SLOT_TEXTURE,
    FILL_SLOT_VECTOR,
    FILL_SLOT_POSTSCRIPT, /* never filled */
    FILL_SLOT_FOUNTAIN,
    FILL_SLOT_FULL_COLOR,
    FILL_SLOT_COUNT
};

/* The context's page state (page non-zero) or dialog state, created when missing (the
 * caller stores a new one in the context); null for a null context or without memory. */
FillDialogState *CreateFillDialogState(FillUIContext *context, int page);
/* Releases both states of the context (sample picture, tile data, saved picture) and
 * clears the context's two slots. */
void ReleaseFillDialogStates(FillUIContext *context);
/* Releases what one state owns and frees it. */
void ReleaseFillDialogState(FillDialogState *state);
/* Makes fill kind `type` current from its saved part when forced or when the type
 * differs from the current one. */
void SetFillDialogType(FillDialogState *state, int type, int force);
/* The fill-type number of a page or fountain-kind button id (0 for any other id). */
int FillTypeOfButton(int id);
/* Copies the current part into the saved slot of its kind; `forKeeping` makes a saved
 * full-colour part own one more reference on its picture (after a reload). */
void SaveFillDialogPart(FillDialogState *state, int forKeeping);

/* The page on template 22549 (FillDialogState in the page window's user data). */
class WFillPage : public WResourceTemplateDialog<WPropertyPage> {
    DECLARE_DYNAMIC(WFillPage)
public:
    WFillPage();
    ~WFillPage() override;

    /* Before the page window exists. `owner` may be 0; the callbacks other than
     * `change` and the pattern command may be null. */
    void Setup(HWND owner, FillUIContext *context, FillChangeCallback change, void *ownerValue,
               FillObjectRectCallback objectRect, FillContextReleaseCallback release, FillPointSnapCallback snap,
               FillPatternCommand patternCommand, int hideVector);

    /* The record shown on a refresh (0x5094); the page's own answer is its current fill. */
    virtual const FillRecord *GetSourceFill();
    /* Applies a record: the change callback (a texture rendered to a picture first when
     * the context asks), then the page is no longer modified. TRUE when it was applied. */
    virtual BOOL OnFillChanged(const FillRecord *record);

    /* Apply (6000), OK and Apply Now: OnFillChanged with the current fill when modified. */
    void OnApplyCommand();
    /* The page's modified flag and its Apply button. */
    void MarkModified(BOOL modified);
    /* Shows the controls and the panel of the current fill type. */
    void UpdateControls();
    /* Sends the message to the panel of the current type; 0 without one. */
    LRESULT ForwardToPanel(UINT message, WPARAM wParam, LPARAM lParam);

    FillDialogState *State() const { return m_state; }
    FillUIContext *Context() const { return m_context; }
    int ShownType() const { return m_shownType; }
    WFillPanel *Panel(int slot) const;

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    /* A fill-type button pressed. */
    void ChooseType(int buttonId);
    void ShowPanel(int type);
    BOOL Refresh(WPARAM mode);
    void DrawTypeButton(const DRAWITEMSTRUCT *item);
    void Destroy();

    FillUIContext *m_context = nullptr;
    FillDialogState *m_state = nullptr;
    int m_shownType = 0;
    WFillPanel *m_panels[FILL_SLOT_COUNT] = {};
    WFillPreviewWnd m_tileButton;
    HWND m_pageWindow = nullptr;
};

/* Draws a fill-type button (page and panels): its glyph from the context's bitmap set,
 * pressed while held down or while it stands for the state's current type. FALSE for an
 * item that is not a fill-type button. */
BOOL DrawFillTypeButton(const DRAWITEMSTRUCT *item, const FillDialogState *state);

#endif
