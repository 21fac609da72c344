// The metafile writers: the token and binary metafile drivers, their chunks, format and
// statistics.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_METAFILE_WRITERS_MFWRITERS_H
#define NORVA_METAFILE_WRITERS_MFWRITERS_H

#include "metafile/writers/nmfcallbacks.h"
#include "metafile/writers/nmfdriver.h"
#include "metafile/writers/nmxchunk.h"
#include "metafile/writers/nmxdriver.h"
#include "metafile/writers/nmxformat.h"
#include "metafile/writers/nmxstats.h"

#endif
