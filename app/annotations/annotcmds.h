/* The editing commands of the annotation layer: z-order, grouping, fitting a text to a
 * path, the map-anchor toggle, bold, italic and underline, and the outline and fill
 * commands. Their handlers and update rules are members of the annotation layer
 * (declared in annotdoc.h, built in annotcmds.cpp), to which the map document forwards
 * the commands; the rules they share are the plain functions below, so that the
 * toolbar's boxes and the tests use the same ones. */
#ifndef NORVA_APP_ANNOTATIONS_ANNOTCMDS_H
#define NORVA_APP_ANNOTATIONS_ANNOTCMDS_H

#include <windows.h>

#include <cstdint>

#include "graphics/colour/colour.h"
#include "resources/resource.h"

class WGraphicObject;
class WGraphicText;
class WGeoText;
struct TextFormatRecord;

/* The font manager's style values in the low 18 bits of a text's style word. */
enum : uint32_t {
    ANNOT_STYLE_REGULAR = 64,
    ANNOT_STYLE_ITALIC = 128,
    ANNOT_STYLE_BOLD = 4096,
    ANNOT_STYLE_BOLD_ITALIC = 8192,
    ANNOT_STYLE_VALUE_MASK = 0x3ffff,
    ANNOT_UNDERLINE_SHIFT = 18,
    ANNOT_UNDERLINE_MASK = 0x7,
};

/* Outline width of the width commands 33063-33065 and 33072 (762, 7112, 28194,
 * 56388); any other id fails an assertion and gives 50. */
int32_t OutlineWidthForCommand(UINT command);

/* Tint percentage of the outline tints 33074-33080 (0, 10, 30, 50, 70, 90, 100) and the
 * fill tints 33091-33096 (0, 10, 30, 50, 70, 100); any other id fails an assertion and
 * gives 100. */
int AnnotTintPercent(UINT command);

/* Rewrites the record as the tint of the command: a spot ink (model 1) keeps its ink as
 * the spot tint (palette type 3, first component word 0, second the percentage); any
 * other record, also an empty one, becomes the CMYK black tint (model 2, palette type 5,
 * K the percentage). */
void MakeTintColor(UINT command, ClrColor *color);

/* The change record of a style command (33040 bold, 33041 italic, 33042 underline) on a
 * text whose style word is `styleWord`: cleared, then the style group (8) with the new
 * style value, or the underline group (0x10) with the new underline kind. A style value
 * the toggle does not know sets no group. */
void AnnotBuildStyleChange(UINT command, uint32_t styleWord, TextFormatRecord *change);

/* The check mark of a style command for a text of that style word. */
BOOL AnnotStyleChecked(UINT command, uint32_t styleWord);

/* The object as a graphic text whose geometry is a text, else null. */
WGraphicText *AnnotTextObjectOf(WGraphicObject *object);
/* That text's geometry, else null. */
WGeoText *AnnotTextGeometryOf(WGraphicObject *object);

#endif
