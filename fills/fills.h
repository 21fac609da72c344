// Fill, outline and halftone-screen records and handles, their library files, import and
// pages.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_FILLS_FILLS_H
#define NORVA_FILLS_FILLS_H

#include "fills/clrui.h"
#include "fills/fillhandle.h"
#include "fills/fillimport.h"
#include "fills/fillpage.h"
#include "fills/fillrec.h"
#include "fills/outlinepen.h"
#include "fills/woutlinepage.h"
#include "fills/wrcattr.h"
#include "fills/wrclist.h"

#endif
