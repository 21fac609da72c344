// The print job: its record, settings, layout, positions and rectangles.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_PRINT_JOB_JOB_H
#define NORVA_PRINT_JOB_JOB_H

#include "print/job/jobbits.h"
#include "print/job/jobinfo.h"
#include "print/job/printjob.h"
#include "print/job/printlayout.h"
#include "print/job/printposition.h"
#include "print/job/printrect.h"
#include "print/job/printsettings.h"

#endif
