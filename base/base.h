// The base library: memory handles, record lists, the block store, configuration and
// profiles, paths, units, paper, strings, list files, the message-box seam and the
// progress callback.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_BASE_BASE_H
#define NORVA_BASE_BASE_H

#include "base/blockstore.h"
#include "base/config.h"
#include "base/ctlwin.h"
#include "base/errbox.h"
#include "base/listfile.h"
#include "base/memhandle.h"
#include "base/packdib.h"
#include "base/paper.h"
#include "base/pathparts.h"
#include "base/progresscb.h"
#include "base/reclist.h"
#include "base/uimsgbox.h"
#include "base/units.h"
#include "base/utillib.h"
#include "base/utils.h"
#include "base/winutil.h"

#endif
