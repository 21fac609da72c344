/* The property sheet of graphic objects and the small frame that hosts it modeless.
 *
 * WObjectSheet forwards Apply (and OK while Apply is enabled) to the application's
 * main window before its pages hear it, so that the object layer commits the pages'
 * values in one place. It owns its pages. A modeless object sheet lives in a
 * WSheetMiniFrame: OK and Cancel close that frame, and the sheet deletes itself when
 * its window is gone. */
#ifndef NORVA_WOBJSHEET_H
#define NORVA_WOBJSHEET_H

#include <windows.h>

#include "classlib/classlib.h"
#include "ui/framework/wsheet.h"

class WObjectSheet : public WPropertySheet {
    DECLARE_DYNAMIC(WObjectSheet)
public:
    WObjectSheet(UINT nIDCaption, CWnd *pParentWnd = nullptr, UINT iSelectPage = 0);
    WObjectSheet(LPCSTR pszCaption, CWnd *pParentWnd = nullptr, UINT iSelectPage = 0);
    /* Deletes every page of the list. */
    ~WObjectSheet() override;

    void OnOK() override;
    void OnCancel() override;
    void OnApplyNow() override;

protected:
    /* A modeless sheet owns itself. */
    void PostNcDestroy() override;
    /* Closes the hosting frame of a modeless sheet (the sheet goes with it). */
    void DestroyHost();
};

/* A tool-window frame whose only child is a sheet: the frame is sized around the
 * sheet, passes the focus to it and tells it of (de)activation. */
class WSheetMiniFrame : public CWnd {
    DECLARE_DYNAMIC(WSheetMiniFrame)
public:
    WSheetMiniFrame() = default;
    ~WSheetMiniFrame() override;

    /* Makes the frame at pt (screen) with the sheet inside as a child; the sheet is
     * created modeless. FALSE when either window cannot be made. */
    BOOL Create(WPropertySheet *pSheet, LPCSTR lpszTitle, CWnd *pParentWnd, POINT pt);
    WPropertySheet *GetSheet() const { return m_pSheet; }

    /* Set when the frame object was made with new: it then deletes itself. */
    BOOL m_bAutoDelete = FALSE;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    int OnCreateSheet();
    WPropertySheet *m_pSheet = nullptr;
};

#endif
