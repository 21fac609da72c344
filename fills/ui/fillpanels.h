/* The fill panels: one small modeless dialog per fill kind that the fill page creates as
 * a hidden child and shows while that kind is current. A panel works on its page's
 * FillDialogState directly; after every change it marks the sample dirty, saves the
 * current part into its saved slot and marks the page modified. The edit dialogs run on
 * a working copy of the part, so that a cancelled edit changes nothing. */
#ifndef NORVA_FILLS_UI_FILLPANELS_H
#define NORVA_FILLS_UI_FILLPANELS_H

#include <windows.h>

#include "fills/ui/fillhost.h"
#include "fills/ui/resdialog.h"
#include "ui/framework/framework.h"

class WFillPage;

enum {
    FILLPANEL_FOUNTAIN_FIRST = 6008,
    FILLPANEL_FOUNTAIN_LAST = 6009,
    FILLPANEL_FOREGROUND = 6010,
    FILLPANEL_BACKGROUND = 6011,
    FILLPANEL_KIND_LINEAR = 6012,
    FILLPANEL_KIND_RADIAL = 6013,
    FILLPANEL_KIND_CONICAL = 6014,
    FILLPANEL_KIND_SQUARE = 6015,
    FILLPANEL_LIST = 6017,
    FILLPANEL_SWATCH = 6038,
    FILLPANEL_LIBRARY_BOX = 100,
    FILLPANEL_TEXTURE_BOX = 101,
    FILLPANEL_LIBRARY_LIST = 102,
    /* Shared commands. */
    FILLPANEL_CMD_PATTERN = 103,
    FILLPANEL_CMD_DELETE = 104,
    FILLPANEL_CMD_IMPORT = 105,
    FILLPANEL_CMD_TEXTURE_LIBRARY = 110,
    FILLPANEL_CMD_TEXTURE_DELETE = 111,
    /* Palette window messages (wParam of 0x4800: the swatch index). */
    FILLPANEL_MSG_SWATCH = 0x4800,
    FILLPANEL_MSG_PALETTE_CHANGED = 0x4803,
    FILLPANEL_MSG_USER_PALETTE = 0x4804,
};

/* The swatch item of the uniform panel: the panel paints it, the item draws nothing. */
class WFillBlankWnd : public CWnd {
public:
    ~WFillBlankWnd() override;

    BOOL OnEraseBkgnd(CDC *dc);
    void OnPaint();

    DECLARE_MESSAGE_MAP()
};

class WFillPanel : public WResourceTemplateDialog<WDialog> {
    DECLARE_DYNAMIC(WFillPanel)
public:
    WFillPanel(UINT templateId, WFillPage *page);
    ~WFillPanel() override;

    /* Makes the panel window, modeless and hidden, as a child of the page. */
    BOOL CreatePanel();
    FillDialogState *State() const { return m_state; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    /* Runs the edit dialog of the current kind on a working copy; on OK the copy takes
     * the part's place. 1 when confirmed. */
    int RunEdit();
    void MarkSampleDirty();
    void SavePart();
    void MarkPageModified();
    void RefreshPickers();

protected:
    /* Refresh (0x5094): the sample is dirty and the pickers show the fill. */
    virtual void OnRefresh();
    /* The panel's own messages; TRUE with *result when handled. */
    virtual BOOL OnPanelMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);
    /* Opens the library picker below the sample; TRUE when something was picked. */
    BOOL PickFromLibraryGrid(int count);
    HWND EditOwner() const;

    WFillPage *m_page;
    FillDialogState *m_state = nullptr;
    WFillSampleWnd m_sample;
};

class WNoFillPanel : public WFillPanel {
public:
    explicit WNoFillPanel(WFillPage *page);
};

class WUniformFillPanel : public WFillPanel {
public:
    explicit WUniformFillPanel(WFillPage *page);
    BOOL OnInitDialog() override;
    /* Paints the uniform colour into item 6038. */
    void PaintSwatch(HDC dc);

protected:
    void OnRefresh() override;
    BOOL OnPanelMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;

    WFillSpacerWnd m_spacer;
    WFillBlankWnd m_blank;
};

/* A panel whose fill kind shows in the sample item, drawn by the sample window. */
class WSampleFillPanel : public WFillPanel {
public:
    using WFillPanel::WFillPanel;
    BOOL OnInitDialog() override;
};

class WFountainFillPanel : public WSampleFillPanel {
public:
    explicit WFountainFillPanel(WFillPage *page);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    /* The value of a drag to screen point p over a sample centred at c (w by h pixels):
     * the angle (linear fountains or angle mode) or the centre offsets. */
    static void DragValue(FountainFill *part, bool angleMode, POINT c, int w, int h, POINT p, bool control,
                          int32_t angleStep);

protected:
    BOOL OnPanelMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
    void DrawIndicator();
    void DragTo(POINT client, UINT keys);
    BOOL BeginDrag(POINT client, UINT keys, bool right);
    void EndDrag();
    void DrawKindButton(const DRAWITEMSTRUCT *item);
};

class WTwoColorPatternPanel : public WSampleFillPanel {
public:
    explicit WTwoColorPatternPanel(WFillPage *page);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnPanelMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
};

class WFullColorPatternPanel : public WSampleFillPanel {
public:
    explicit WFullColorPatternPanel(WFillPage *page);

protected:
    BOOL OnPanelMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
};

class WVectorPatternPanel : public WSampleFillPanel {
public:
    explicit WVectorPatternPanel(WFillPage *page);

protected:
    BOOL OnPanelMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
};

class WTextureFillPanel : public WSampleFillPanel {
public:
    explicit WTextureFillPanel(WFillPage *page);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void OnRefresh() override;
    BOOL OnPanelMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
    /* Boxes 100 and 101 with their single current entries. */
    void ShowCurrentLibrary();
    void ShowCurrentTexture();
};

/* The texture library dialog (template 22530) over the state's current texture; 1 when
 * a library was chosen and its last used texture loaded. */
int FillTextureLibraryDialog(HWND parent, FillDialogState *state);
/* Called once the library dialog is up (tests work it from there); answers the previous
 * hook. */
typedef void (*FillLibraryDialogShownHook)(HWND dialog);
FillLibraryDialogShownHook FillLibraryDialogSetShownHook(FillLibraryDialogShownHook hook);

#endif
