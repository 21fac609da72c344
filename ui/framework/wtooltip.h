/* Tooltips and status prompts of the framework's toolbars. The tip window, the tooltip
 * timer and the state every control bar shares belong to the class library's control
 * bars (clsbars.h); the toolbar relays its messages, hit-tests through its items,
 * places the tip and writes the prompt. While a flyout bar is open only it shows tips.
 *
 * A recorder may stand in for the tooltip timer: it hears every relayed hit-test code
 * and every timer setting, and no timer is set while it is installed. */
#ifndef NORVA_WTOOLTIP_H
#define NORVA_WTOOLTIP_H

#include <windows.h>

class WNorvaToolBar;

/* The tooltip request the toolbar sends its owner (TTN_NEEDTEXT of the ANSI tooltips). */
#define WTIP_NEEDTEXT (-520)

class WToolTipRecorder {
public:
    virtual ~WToolTipRecorder() = default;
    /* A relayed message and the hit-test code at its point. */
    virtual void OnRelay(WNorvaToolBar *pBar, UINT message, int nCode) = 0;
    /* The tooltip timer (re)started with the delay. */
    virtual void OnTimerSet(WNorvaToolBar *pBar, UINT nElapse) = 0;
};

/* Installs a recorder (null: the real timer again); answers the one it replaces. */
WToolTipRecorder *WSetToolTipRecorder(WToolTipRecorder *pRecorder);

#endif
