/* What the filter library's option dialogs share. Private to the library. */
#ifndef NORVA_FILTERS_UI_FLTDLGPRIV_H
#define NORVA_FILTERS_UI_FLTDLGPRIV_H

#include <cstdint>

#include "base/base.h"
#include "classlib/classlib.h"
#include "ui/framework/framework.h"

struct FilterRequest;

/* The memory size's unit after the number (string resource). */
constexpr int IDS_FLT_MEMORY_UNIT = 24933;

/* The units of the crop and resample dialogs' unit lists, by list index; -1 ends the list. */
inline constexpr int32_t kFltUnitKinds[] = {UNIT_INCH,   UNIT_MILLIMETRE, UNIT_PICA,
                                            UNIT_POINT,  UNIT_CENTIMETRE, UNIT_PIXEL,
                                            UNIT_CICERO, UNIT_DIDOT,      -1};

/* String resource id, at most 255 characters; empty when missing. */
inline CString FltDialogText(int id) {
    char buffer[256] = "";
    LoadStringA(UtilGetResourceModule(), id, buffer, sizeof buffer);
    return buffer;
}

/* A number box's notification that its value may have changed: committed, stepped, or a
 * press ended. */
inline bool FltIsBoxNotification(int code) {
    return code == NBXN_COMMIT || code == NBXN_STEP || code == NBXN_PRESSEND;
}

/* A filter dialog with the title bar's help button: WM_HELP and WM_CONTEXTMENU open the
 * help file's topic of its template. */
class FltHelpDialog : public CDialog {
protected:
    FltHelpDialog(UINT templateId, CWnd *parent) : CDialog(templateId, parent), m_helpTemplate(templateId) {}
    /* Finds the help file and shows the help button. */
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    char m_helpFile[261] = {};

private:
    UINT m_helpTemplate;
};

/* A filter dialog over the request it was opened for: DoModal runs it through
 * FltRunActionDialog (resampledlg.h) when the request is one it can show, else answers
 * IDCANCEL without showing anything. */
class FltActionDialog : public FltHelpDialog {
public:
    int DoModal() override;

    FilterRequest *m_request;

protected:
    FltActionDialog(UINT templateId, CWnd *parent, FilterRequest *request)
        : FltHelpDialog(templateId, parent), m_request(request) {}
    /* The base: any request. */
    virtual bool CanShow() const { return m_request != nullptr; }
};

#endif
