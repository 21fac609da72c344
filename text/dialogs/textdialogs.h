// The character and paragraph sheets and the font combo box.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_TEXT_DIALOGS_TEXTDIALOGS_H
#define NORVA_TEXT_DIALOGS_TEXTDIALOGS_H

#include "text/dialogs/txtsheets.h"
#include "text/dialogs/wfontcombo.h"

#endif
