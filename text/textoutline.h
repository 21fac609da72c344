/* Text as curves: each character of a paragraph gives a glyph piece (its glyph outline)
 * and a decoration piece (its underline, overline and strike-through bars), joined into
 * one node-typed path with a fill/outline entry and a position entry per piece; and the
 * outline cache that path text keeps so that typing changes only the pieces of the
 * changed character. Points are text units, y up, relative to a character's origin
 * until they are placed. */
#ifndef NORVA_TEXT_TEXTOUTLINE_H
#define NORVA_TEXT_TEXTOUTLINE_H

#include <windows.h>

#include <cstdint>

#include "text/text.h"

struct CGIContext;

/* One piece before it is joined: the points are owned unless shared with an equal
 * character built earlier. */
struct TextOutlinePiece {
    int32_t count;
    POINT *points;
    uint8_t *nodeTypes;
    int32_t owned;
};

/* Flag word of a handle entry: bit 1 glyph piece; bits 3-31 the first point once
 * joined. The end entry has a negative flag word. */
enum : int32_t {
    TEXT_PIECE_GLYPH = 0x2,
    TEXT_PIECE_LOW_BITS = 0x7,
    TEXT_PIECE_INDEX_SHIFT = 3,
};

struct TextOutlineHandle {
    int32_t flags;
    WFillHandle *fill;
    WOutlineHandle *outline;
};
static_assert(sizeof(TextOutlineHandle) == 12 || sizeof(void *) != 4, "a handle entry is 12 bytes");

struct TextOutlinePosition {
    int32_t x;
    int32_t y;
    int32_t angle;  // millionths of a degree
};
static_assert(sizeof(TextOutlinePosition) == 12, "a position entry is 12 bytes");

inline int32_t TextPieceIndex(const TextOutlineHandle &h) { return h.flags >> TEXT_PIECE_INDEX_SHIFT; }
inline void SetTextPieceIndex(TextOutlineHandle *h, int32_t index) {
    h->flags = static_cast<int32_t>((static_cast<uint32_t>(index) << TEXT_PIECE_INDEX_SHIFT) |
                                    (static_cast<uint32_t>(h->flags) & TEXT_PIECE_LOW_BITS));
}
inline bool IsTextPieceEnd(const TextOutlineHandle &h) { return h.flags < 0; }

/* Pieces of the characters considered (work-marked only with markedOnly). */
int CountTextOutlineItems(const TextParagraph *paragraph, bool markedOnly, bool all);
/* `out` holds CountTextOutlineItems + 1 entries; the handles are new copies. */
void CollectTextOutlineHandles(const TextParagraph *paragraph, TextOutlineHandle *out, bool markedOnly, bool all);
/* Appends the position entries of the pieces of characters from..to of one line whose
 * origin is (x0, y0); *position advances past them. */
void CollectTextOutlinePositions(TextParagraph *paragraph, TextOutlinePosition **position, int32_t from, int32_t to,
                                 int32_t x0, int32_t y0, const TextJustify &justify, bool markedOnly, bool all,
                                 bool withShifts);
/* Joins the pieces into one path (allocated with malloc; the caller frees points and
 * nodeTypes). `handles` and `positions` as the two collectors wrote them; with `placed`
 * the pieces are turned and moved to their positions. */
bool BuildTextOutlines(TextParagraph *paragraph, bool markedOnly, bool all, bool placed, TextOutlineHandle *handles,
                       const TextOutlinePosition *positions, int32_t *pointCount, POINT **points,
                       uint8_t **nodeTypes);
bool BuildDecorationOutline(const TextParagraph *paragraph, TextOutlinePiece *piece, int32_t size,
                            uint32_t styleWord, int32_t advance);
bool MakeEmptyOutline(TextOutlinePiece *piece);
void FreeTextOutlinePiece(TextOutlinePiece *piece);
/* Deletes the handle copies up to and including the end entry, then the list. */
void FreeTextOutlineHandles(TextOutlineHandle *handles);

/* The matrix that places a piece: turned by the angle, or for path orientations 2 and 3
 * sheared (vertical strokes kept vertical, or horizontal strokes kept horizontal), then
 * moved to the origin. Within a degree of a vertical tangent no shear is made. */
void TextPieceMatrix(AffineMatrix *m, int32_t x, int32_t y, int32_t angle, int orientation);

/* Outlines of a path text, two pieces per character, in character order. */
class TextOutlineCache {
public:
    int32_t usesOutlines = 0;
    int32_t fitState = 0;
    int32_t renderCount = 0;
    POINT *renderPoints = nullptr;
    uint8_t *renderTypes = nullptr;
    int32_t *lengths = nullptr;
    int32_t totalLength = 0;
    int32_t pointCount = 0;
    POINT *points = nullptr;
    uint8_t *nodeTypes = nullptr;
    TextOutlineHandle *handles = nullptr;
    TextOutlinePosition *positions = nullptr;
    int32_t dirty = 0;
    int32_t count = 0;
    int32_t freeSlots = 0;
    int32_t freePoints = 0;
    int32_t valid = 0;

    bool Init(int32_t characters);
    bool Reserve(bool reset);
    /* n characters with p points; handles and positions hold 2n entries each. The
     * handle entries' point indexes count from the inserted block's first point. */
    bool Insert(int32_t at, int32_t n, const POINT *newPoints, int32_t p, const uint8_t *newTypes,
                const TextOutlineHandle *newHandles, const TextOutlinePosition *newPositions);
    bool Remove(int32_t at);
    void OpenGap(int32_t at, int32_t n, int32_t p);
    void Destroy();
    /* First point of character `at` (pointCount for at == count). */
    int32_t FirstPointOf(int32_t at) const;

private:
    void FreeArrays();
    /* New room beyond the used points and characters; -1 leaves that side as it is. */
    bool Resize(int32_t pointRoom, int32_t slotRoom);
};

/* Keeps the cache of a path text in step after the character at `index` was inserted
 * (or deleted), places the characters again and redraws; false on failure. */
bool UpdatePathTextOutlines(TextObject *object, CGIContext *ctx, int32_t index, bool inserted);
/* Draws the cached path through the first frame's matrix with the white stock pen. */
void DrawPathFeedback(TextObject *object, CGIContext *ctx);

/* For failure tests: the outline allocations after `allocations` more fail, until -1. */
void TextOutlineFailAfter(int allocations);

#endif
