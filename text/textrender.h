/* Text described to the drawing interface: a paragraph as BeginParagraph, CharInfo,
 * Characters and EndParagraph calls, and a frame of a text object as a text object of
 * groups, styles and character runs drawn in passes (outlines behind the fill, fills,
 * outlines in front, decoration bars). */
#ifndef NORVA_TEXT_TEXTRENDER_H
#define NORVA_TEXT_TEXTRENDER_H

#include <cstddef>
#include <cstdint>

#include "fills/fills.h"
#include "text/text.h"
#include "graphics/records/records.h"

class UdxFront;

/* Whether the device counts as a screen for the text's output (no markers of
 * invisible characters go to it). */
int IsTextScreenDevice(UdxFront *ctx);

/* Draws one frame of the object; 0 on success, 1 on failure. */
int RenderTextToUdx(TextObject *object, UdxFront *ctx, int32_t frameIndex);

#endif
