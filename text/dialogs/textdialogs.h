// The character and paragraph sheets, the font combo box, the font-matching dialog and the
// proofreader.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_TEXT_DIALOGS_TEXTDIALOGS_H
#define NORVA_TEXT_DIALOGS_TEXTDIALOGS_H

#include "text/dialogs/fmapdlg.h"
#include "text/dialogs/proofrdrdlg.h"
#include "text/dialogs/txtsheets.h"
#include "text/dialogs/wfontcombo.h"

#endif
