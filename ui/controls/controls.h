// The shared controls: arcball, circle, lists, grid picker, more button, rulers, sliders,
// tabs and the unit number box.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_UI_CONTROLS_CONTROLS_H
#define NORVA_UI_CONTROLS_CONTROLS_H

#include "ui/controls/arcballrtn.h"
#include "ui/controls/circle.h"
#include "ui/controls/glistbox.h"
#include "ui/controls/gridpicker.h"
#include "ui/controls/morebtn.h"
#include "ui/controls/rulers.h"
#include "ui/controls/scrollslider.h"
#include "ui/controls/slider.h"
#include "ui/controls/tabctl.h"
#include "ui/controls/unitnumbox.h"

#endif
