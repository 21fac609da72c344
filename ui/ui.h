// The user-interface kit's start-up and the progress window.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_UI_UI_H
#define NORVA_UI_UI_H

#include "ui/progress.h"
#include "ui/uikit.h"

#endif
