// The metafile stream, PackBits and bitmap records.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_METAFILE_STREAM_MFSTREAM_H
#define NORVA_METAFILE_STREAM_MFSTREAM_H

#include "metafile/stream/bmprecord.h"
#include "metafile/stream/metastream.h"
#include "metafile/stream/packbits.h"

#endif
