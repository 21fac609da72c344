/* Text objects written to and read from their owner's stream through its callback, in
 * the full layout or the compact older one. Frame geometry beyond id, placement and
 * column settings is not stored, nor are lines: a read object is laid out afresh. */
#ifndef NORVA_TEXT_TEXTSTORE_H
#define NORVA_TEXT_TEXTSTORE_H

#include <cstdint>

#include "text/text.h"
#include "text/txtstyle.h"

/* Bounds a stored stream must keep before anything is allocated for it. */
constexpr int32_t TEXT_STORE_MAX_FRAMES = 4096;
constexpr int32_t TEXT_STORE_MAX_PARAGRAPHS = 65536;
constexpr int32_t TEXT_STORE_MAX_EXTRA = 1 << 20;
constexpr int TEXT_PATH_BLOCK = 32;

/* Stream callback types: 0 raw bytes; 1 and 2 a fill or outline handle (buffer: the
 * address of a handle pointer; when reading the compact layout the pointer first holds
 * the stored 32-bit form); 3 the fill field of a compact entry to be replaced by the
 * owner's stored form (compact writer only). */
enum : int {
    TEXT_STREAM_RAW = 0,
    TEXT_STREAM_FILL = 1,
    TEXT_STREAM_OUTLINE = 2,
    TEXT_STREAM_COMPACT_FILL = 3,
};

/* 1 when every call succeeded; `count` holds the raw bytes written. The compact layout
 * refuses paragraphs whose attribute indices do not fit in 8 bits. */
int SerializeTextObject(TextObject *object, void *stream, TextStreamProc proc, int32_t *count, int compact);
/* Always an object (null only without memory for its records); `valid` tells whether
 * everything read. */
TextObject *ReadTextObject(TextEnvironment *environment, void *stream, TextStreamProc proc, int32_t *count,
                           int compact);
/* Each paragraph takes a use of its style where the table has it: for objects read
 * during a style load that the load did not renumber. */
void HoldTextObjectStyles(TextObject *object);
int RemapTextObjectStyles(TextObject *object, void *context, TextFontRemapProc font, TextFillRemapProc fill,
                          TextOutlineRemapProc outline, TextStyleNumberProc styleNumber);

/* One paragraph in either layout. */
int WriteTextParagraph(TextParagraph *paragraph, void *stream, TextStreamProc proc, int32_t *count, int compact);
/* A new paragraph read from the stream, or null without memory; check Valid(). */
TextParagraph *ReadTextParagraph(TextLayoutContext *context, TextFrameRecord *frame, void *stream,
                                 TextStreamProc proc, int32_t *count, int compact);

#endif
