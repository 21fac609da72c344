/* The number box's edit fields: the base edit that refuses keystrokes leaving an
 * unreadable text (also used by the value dialog), the box's own edit and the
 * temporary wide editor. */
#ifndef NORVA_NUMBOXEDIT_H
#define NORVA_NUMBOXEDIT_H

#include <windows.h>

#include "classlib/classlib.h"

class WNumbox;

/* An edit bound to a number box: every typed character must leave a text that the
 * units service reads in the box's unit, or it is undone with a beep. */
class WNbxBaseEdit : public CEdit {
    DECLARE_DYNAMIC(WNbxBaseEdit)
public:
    WNumbox *m_pNumbox = nullptr;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    /* What the box's own editors share: without a box they act as this plain edit,
     * and with one they want every key. TRUE when *pResult answers the message. */
    BOOL BoxEditorMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    /* Lets the message change the text and undoes the change when the result does
     * not parse; TRUE when the text was accepted and differs from before. */
    BOOL FilterTextChange(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
};

/* The box's own edit (control id 1138): commits on Enter and focus loss, passes
 * Up, Down and the context menu to the box. */
class WNumboxEdit : public WNbxBaseEdit {
    DECLARE_DYNAMIC(WNumboxEdit)
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

/* The wide editor for long numbers: Escape discards, leaving it commits. */
class WFullEdit : public WNbxBaseEdit {
    DECLARE_DYNAMIC(WFullEdit)
public:
    LONG m_bCommit = 1;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

#endif
