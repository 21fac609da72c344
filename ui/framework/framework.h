// The program's own window bases: frames, dialogs, sheets, toolbars and the tool system,
// number boxes, grids and the open dialog.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_UI_FRAMEWORK_FRAMEWORK_H
#define NORVA_UI_FRAMEWORK_FRAMEWORK_H

#include "ui/framework/dropgrid.h"
#include "ui/framework/gridpick.h"
#include "ui/framework/menubtn.h"
#include "ui/framework/mrustrip.h"
#include "ui/framework/numbox.h"
#include "ui/framework/numboxc.h"
#include "ui/framework/opendlg.h"
#include "ui/framework/wbarscfg.h"
#include "ui/framework/wdialog.h"
#include "ui/framework/wframe.h"
#include "ui/framework/wobjsheet.h"
#include "ui/framework/wprod.h"
#include "ui/framework/wprodinfo.h"
#include "ui/framework/wsheet.h"
#include "ui/framework/wtoolbar.h"
#include "ui/framework/wtoolcombo.h"
#include "ui/framework/wtoolitem.h"
#include "ui/framework/wtoolsys.h"

#endif
