// The halftone-screen dialog. It edits a copy of the caller's record and writes it back
// only when the user confirms with OK, which is also the only ending that answers 1.
#include "ui/colour/cdgscreen.h"

#include <cmath>
#include <vector>

#include "ui/framework/framework.h"
#include "print/procs/psprocs.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

// Runs the dialog on a ScreenDialog that CDGEditScreen keeps on its stack; the address travels
// through DialogBoxParamA into DWLP_USER, where each later message finds it. Initialise fills the
// controls from copy, ApplySelection follows the list, and Confirm reads the controls back and
// assigns copy to target. List rows 0 to 2 are the built-in screens, and row n from 3 on belongs
// to atoms[n - 3]. The procedure library is opened before the dialog and closed after it, because
// both filling the list and confirming ask it for spot functions.
struct ScreenDialog {
    HalftoneScreen copy;
    HalftoneScreen *target;
    std::vector<uint16_t> atoms; /* spot functions after the three built-in entries */
};

// Stores the atom and adds its row in the same call, which keeps the two numberings three apart.
// The list box must therefore keep insertion order; a sorted one would break the mapping.
int CollectAtom(uint16_t atom, const char *name, void *data) {
    auto *dialog = static_cast<std::pair<ScreenDialog *, HWND> *>(data);
    dialog->first->atoms.push_back(atom);
    SendDlgItemMessageA(dialog->second, CDG_SCREEN_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    return 1;
}

// Entry 0 resets the screen and disables the values; the others enable them.
void ApplySelection(HWND dialog, ScreenDialog *d) {
    // With nothing selected LB_GETCURSEL answers -1, which counts as entry 0 here.
    const int selection = static_cast<int>(SendDlgItemMessageA(dialog, CDG_SCREEN_LIST, LB_GETCURSEL, 0, 0));
    const bool reset = selection <= 0;
    if (reset) {
        d->copy.function = 0;
        d->copy.screenSwitch = 0;
        // The record holds the angle in millionths, so 45000000 is the 45 shown in the box.
        d->copy.angle = 45000000;
        d->copy.frequency = 60;
        d->copy.procedure = 0;
        NumboxSetValue(dialog, CDG_SCREEN_ANGLE, 45, UNIT_PLAIN);
        NumboxSetValue(dialog, CDG_SCREEN_FREQUENCY, 60, UNIT_PLAIN_16);
    }
    // The range takes in the frequency box, its label and the angle box. An id that NumboxEnable
    // does not accept is switched as an ordinary window.
    for (int id = 12; id <= 18; ++id) {
        if (!NumboxEnable(dialog, id, !reset)) EnableWindow(GetDlgItem(dialog, id), !reset);
    }
}

void Initialise(HWND dialog, ScreenDialog *d) {
    NumboxInitialize(dialog, CDG_SCREEN_FREQUENCY, 0x30, 0, 0, 0, nullptr);
    NumboxInitialize(dialog, CDG_SCREEN_ANGLE, 0x30, 0, 0, 0, nullptr);
    NumboxSetup(dialog, CDG_SCREEN_FREQUENCY, 0, 1500, d->copy.frequency, nullptr, UNIT_PLAIN_16, 0, 1, UNIT_PLAIN_16);
    NumboxSetup(dialog, CDG_SCREEN_ANGLE, -360, 360, d->copy.angle / 1000000.0, nullptr, UNIT_PLAIN, 0, 1, UNIT_PLAIN);
    NumboxSetDecimals(dialog, CDG_SCREEN_ANGLE, 1);
    SetDlgItemTextA(dialog, CDG_SCREEN_FREQUENCY_LABEL, LoadStr(IDS_CLR_SCREEN_FREQUENCY));
    for (UINT id : {IDS_CLR_SCREEN_DEFAULT, IDS_CLR_SCREEN_DOT, IDS_CLR_SCREEN_LINE})
        SendDlgItemMessageA(dialog, CDG_SCREEN_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadStr(id)));
    // The three built-in rows must already be in the list, since the first enumerated name has to
    // land in row 3.
    std::pair<ScreenDialog *, HWND> collect(d, dialog);
    PsProcsEnum(2, CollectAtom, &collect);
    // A procedure found at atoms[2] selects row 5. One that is no longer listed leaves row 0, and
    // ApplySelection then resets the copy to the defaults.
    int selection = d->copy.function >= 0 && d->copy.function <= 2 ? d->copy.function : 0;
    if (d->copy.function == 3) {
        for (size_t i = 0; i < d->atoms.size(); ++i)
            if (d->atoms[i] == d->copy.procedure) selection = static_cast<int>(i) + 3;
    }
    SendDlgItemMessageA(dialog, CDG_SCREEN_LIST, LB_SETCURSEL, static_cast<WPARAM>(selection), 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the enabled state has to be set by hand.
    ApplySelection(dialog, d);
    WinCenterOnParent(dialog);
    HWND owner = GetParent(dialog);
    if (owner != nullptr) SendMessageA(owner, CDG_NOTICE, 0, CDG_SCREEN_HELP);
}

void Confirm(HWND dialog, ScreenDialog *d) {
    d->copy.frequency = static_cast<int16_t>(
        static_cast<int32_t>(NumboxGetValue(dialog, CDG_SCREEN_FREQUENCY, UNIT_PLAIN_16)));
    // Rounds rather than truncates, as the product may fall just below the whole number: 22.5 has
    // to give 22500000, not 22499999.
    d->copy.angle = static_cast<int32_t>(std::lround(NumboxGetValue(dialog, CDG_SCREEN_ANGLE, UNIT_PLAIN) * 1000000.0));
    const int s = static_cast<int>(SendDlgItemMessageA(dialog, CDG_SCREEN_LIST, LB_GETCURSEL, 0, 0));
    // A selection of -1 fits neither branch and leaves function and procedure as they were.
    if (s >= 0 && s <= 2) {
        d->copy.function = static_cast<int16_t>(s);
        d->copy.procedure = 0;
    } else if (s > 2) {
        d->copy.function = 3;
        // Row 5 asks for index 2, which relies on the library indexing its procedures in the order
        // it enumerates them.
        d->copy.procedure = PsProcsGetByIndex(2, s - 3);
    }
    *d->target = d->copy;
}

}  // namespace

INT_PTR CALLBACK CDGScreenDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    auto *d = reinterpret_cast<ScreenDialog *>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, l);
        Initialise(dialog, reinterpret_cast<ScreenDialog *>(l));
        return TRUE;
    case WM_COMMAND:
        // Commands can arrive before WM_INITDIALOG has stored the pointer.
        if (d == nullptr) return FALSE;
        if (LOWORD(w) == CDG_SCREEN_LIST && HIWORD(w) == LBN_SELCHANGE) {
            ApplySelection(dialog, d);
            return TRUE;
        }
        if (LOWORD(w) == IDOK) {
            Confirm(dialog, d);
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(w) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // Sent on destruction, so OK and Cancel both tell the owner that the dialog has closed.
        if (GetParent(dialog) != nullptr) SendMessageA(GetParent(dialog), CDG_NOTICE, 0, 0);
        return FALSE;
    default: return FALSE;
    }
}

int CDGEditScreen(HWND parent, HalftoneScreen *screen, int) {
    if (screen == nullptr) return -1;
    ScreenDialog d;
    d.copy = *screen;
    d.target = screen;
    PsProcsInit();
    const INT_PTR result = DialogBoxParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_CLR_SCREEN), parent,
                                           CDGScreenDialogProc, reinterpret_cast<LPARAM>(&d));
    PsProcsTerm();
    return result == 1 ? 1 : result == 0 ? 0 : -1;
}
