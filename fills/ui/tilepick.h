/* The library picks of dialog-hosted grids live with the other pickers. */
#ifndef NORVA_FILLS_UI_TILEPICK_H
#define NORVA_FILLS_UI_TILEPICK_H

#include "fills/ui/fillsample.h"

#endif
