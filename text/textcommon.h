/* Small tests and tables that several of the text engine's sources share. */
#ifndef NORVA_TEXT_TEXTCOMMON_H
#define NORVA_TEXT_TEXTCOMMON_H

#include <windows.h>

#include <cstdint>
#include <optional>

#include "text/text.h"

constexpr double kTextPi = 3.14159265358979323846;

/* The format groups a single character can carry. */
constexpr uint32_t kTextCharGroups = TF_FILL | TF_OUTLINE | TF_ANY_FONT | TF_ANGLE | TF_HSHIFT | TF_VSHIFT;

/* Spacing flag bit of each spacing value in record order. */
constexpr int kTextSpacingFlagBit[10] = {0, 1, 2, 6, 7, 8, 3, 4, 5, 9};
/* groupMask bit of each spacing value in record order. */
constexpr uint32_t kTextSpacingMask[10] = {TF_CHAR_SPACING, TF_BOUNDARY_SPACING, TF_WORD_SPACING, TF_LINE_SPACING,
                                           TF_SPACE_BEFORE, TF_SPACE_AFTER, TF_MAX_CHAR_SPACING, TF_MIN_WORD_SPACING,
                                           TF_MAX_WORD_SPACING, TF_SPACING_UNIT};

/* Spaces and control codes. */
inline bool TextIsBlank(uint16_t code) { return code <= 32; }

/* -1, 0 or 1 as position (pa, ca) lies before, at or after (pb, cb). */
inline int TextComparePositions(int32_t pa, int32_t ca, int32_t pb, int32_t cb) {
    if (pa != pb) return pa < pb ? -1 : 1;
    if (ca != cb) return ca < cb ? -1 : 1;
    return 0;
}

/* The first line of paragraph p, -1 when none is laid out. */
inline int32_t TextFirstLineOf(const TextObject *o, int32_t p) {
    for (int32_t i = 0; i < o->lines.count; i++)
        if (o->lines.items[i]->paragraphIndex == p) return i;
    return -1;
}

/* A pen and brush selected into a device context for one drawing and put back after it:
 * a solid pen and brush of the colour given, deleted after, or else the stock objects. */
class TextDrawTools {
public:
    TextDrawTools(HDC dc, std::optional<COLORREF> solid, int stockPen, int stockBrush);
    ~TextDrawTools();
    TextDrawTools(const TextDrawTools &) = delete;
    TextDrawTools &operator=(const TextDrawTools &) = delete;

    /* The window colour as the context shows it (what in-place editing erases to). */
    static COLORREF WindowColour(HDC dc) { return GetNearestColor(dc, GetSysColor(COLOR_WINDOW)); }

protected:
    HDC dc_;

private:
    HPEN madePen_ = nullptr;
    HBRUSH madeBrush_ = nullptr;
    HGDIOBJ oldPen_, oldBrush_;
};

/* The first line of paragraph p or a later one; the line count when there is none. */
inline int32_t TextFirstLineFrom(const TextObject *o, int32_t p) {
    for (int32_t i = 0; i < o->lines.count; i++)
        if (o->lines.items[i]->paragraphIndex >= p) return i;
    return o->lines.count;
}

#endif
