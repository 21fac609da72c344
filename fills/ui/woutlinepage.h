/* The outline page: the pen of the selected objects edited on a copy of an outline
 * record (width, colour, dash style, arrowheads, two options, no outline) with the way to
 * the outline-pen dialog. Accepting puts the controls into the record and calls
 * OnAccepted, which derived pages use to apply it. */
#ifndef NORVA_FILLS_UI_WOUTLINEPAGE_H
#define NORVA_FILLS_UI_WOUTLINEPAGE_H

#include <windows.h>

#include <cstdint>

#include "fills/fills.h"
#include "fills/ui/resdialog.h"
#include "ui/framework/framework.h"

struct FillUIContext;

enum {
    OUTLINEPAGE_WIDTH = 1000,
    OUTLINEPAGE_COLOUR = 1002,
    OUTLINEPAGE_DASH = 1003,
    OUTLINEPAGE_START = 1004,
    OUTLINEPAGE_END = 1005,
    OUTLINEPAGE_BEHIND_FILL = 1006,
    OUTLINEPAGE_NIB_TRANSFORMED = 1007,
    OUTLINEPAGE_PEN = 1008,
    OUTLINEPAGE_WIDTH_LABEL = 1010,
    OUTLINEPAGE_NONE = 1011,
    OUTLINEPAGE_APPLY = 59904,
    OUTLINEPAGE_REFRESH = 0x5094,  // wParam 1001 hides the Apply button
};

class WOutlinePage : public WResourceTemplateDialog<WPropertyPage> {
    DECLARE_DYNAMIC(WOutlinePage)
public:
    /* The number box and colour picker classes must be registered before the page's
     * window is made (WOutlinePageRegisterControls). */
    WOutlinePage();
    ~WOutlinePage() override;

    void Setup(HWND owner, FillUIContext *context, const OutlineRecord *record);
    /* After the controls' values went into the record; empty here. */
    virtual void OnAccepted() {}
    /* Before the controls are filled from the record; empty here. */
    virtual void OnRefresh() {}

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    const OutlineRecord &Record() const { return m_record; }
    int NoOutline() const { return m_noOutline; }

protected:
    void MarkModified(BOOL modified);
    BOOL Refresh(WPARAM mode);
    /* Width (rounded half away from zero, else truncated), unit and the two options from
     * the controls. */
    void TakeWidthAndOptions(bool rounded);
    void Accept();
    void EnableControls(BOOL enable);
    void SetUpWidthBox();
    void DrawButton(const DRAWITEMSTRUCT *item);

    FillUIContext *m_context = nullptr;
    AffineMatrix m_transform{};
    uint8_t m_defaultUnit = 19;
    uint8_t m_unit = 19;
    OutlineRecord m_record{};
    HWND m_owner = nullptr;
    int32_t m_busy = 0;
    int32_t m_noOutline = 0;
};

/* Registers the control classes the page's template names; counted. */
void WOutlinePageRegisterControls();
void WOutlinePageUnregisterControls();

#endif
