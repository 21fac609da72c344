/* The test seam of the server program. When the environment variable NORVAMAP_LOG
 * names a file, the program appends one line per event to it and answers every
 * message box itself (IDOK) instead of showing it:
 *     pid|<process id>     once, when the program starts
 *     box|<caption>|<text>|<style in hex>   (a line break of the text as \n)
 *     step|<name>          a start-up or exit step that was carried out
 * Without the variable nothing is logged and boxes are shown as usual.
 *
 * With NORVAMAP_LOG set:
 * - NORVAMAP_MACHINE_KEY may name a key under HKEY_CURRENT_USER that stands in for
 *   HKEY_LOCAL_MACHINE while the configuration is located (at install), so that a test
 *   gives the program a configuration of its own without touching the machine's. The
 *   stand-in is not kept for the run: OLE's RPC reads the machine's own settings (the
 *   computer name) and refuses every call from a container without them.
 * - NORVAMAP_FAIL may name one start-up step (AppSeamFails) that then fails as if the
 *   library behind it had failed; "inplacebars" fails the toolbars of an in-place
 *   activation as if a toolbar window could not be made. */
#ifndef NORVA_APP_APPSEAM_H
#define NORVA_APP_APPSEAM_H

#define NORVAMAP_LOG_ENV "NORVAMAP_LOG"
#define NORVAMAP_MACHINE_KEY_ENV "NORVAMAP_MACHINE_KEY"
#define NORVAMAP_FAIL_ENV "NORVAMAP_FAIL"

/* Installs the message-box recorder when the variable is set; call first thing. */
void AppSeamInstall();
/* Appends "step|name" when logging. */
void AppSeamStep(const char *name);
/* True when logging and NORVAMAP_FAIL names this step. */
bool AppSeamFails(const char *name);

#endif
