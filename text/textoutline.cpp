/* Text as curves and the outline cache of path text. */
#include "text/textoutline.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <new>

#include "graphics/fonts/fonts.h"
#include "graphics/cgi/cgi.h"
#include "fills/fills.h"
#include "text/textdraw.h"
#include "text/textpath.h"
#include "base/base.h"
#include "text/textcommon.h"

namespace {

// Bits 18 to 26, read as three kinds of three bits each. BuildDecorationOutline takes them apart
// with the same layout, so the mask and its shift of 18 + 3 * g must change together.
constexpr uint32_t kDecorationBits = 0x07FC0000u;  // underline, overline, strike-through kinds

// A negative value means no limit, and 0 makes each further allocation here fail. A value of 2
// lets two more through and then stays at 0 until TextOutlineFailAfter sets it again.
int g_outlineFailAfter = -1;

void *Allocate(size_t bytes) {
    // Asking for at least one byte keeps null as a sign of failure alone; BuildTextOutlines relies
    // on this when its total is 0.
    if (g_outlineFailAfter == 0) return nullptr;
    if (g_outlineFailAfter > 0) g_outlineFailAfter--;
    return std::malloc(bytes ? bytes : 1);
}

void *Reallocate(void *block, size_t bytes) {
    // On failure the old block is untouched and still belongs to the caller, as with realloc
    // itself.
    if (g_outlineFailAfter == 0) return nullptr;
    if (g_outlineFailAfter > 0) g_outlineFailAfter--;
    return std::realloc(block, bytes ? bytes : 1);
}

bool Considered(const TextParagraph *p, int32_t i, bool markedOnly) {
    return !markedOnly || (p->Cell(i)->cellFlags & CELL_WORK_MARK);
}

// Codes up to 32 have no glyph piece and undecorated characters no bar piece, unless all is set.
// With all, each character yields exactly two pieces, which the cache needs for its 2 * at
// indexing.
bool HasGlyphPiece(uint16_t code, bool all) { return code > 32 || all; }
bool HasDecorationPiece(uint32_t styleWord, bool all) { return (styleWord & kDecorationBits) || all; }

// The character's own attribute wins over the paragraph style. The returned handle is borrowed, so
// whoever keeps it has to copy it.
WFillHandle *CellFill(const TextParagraph *p, int32_t i, const TextFormatRecord *f) {
    const TextCharAttr *e = p->CellEntry(i);
    return (e->attrFlags & CA_FILL) ? e->fill : f->fill;
}

WOutlineHandle *CellOutline(const TextParagraph *p, int32_t i, const TextFormatRecord *f) {
    const TextCharAttr *e = p->CellEntry(i);
    return (e->attrFlags & CA_OUTLINE) ? e->outline : f->outline;
}

/* Bars of one decoration kind: the rows of its group of four (thick row for 3 and 4,
 * the double rules for 5 and 6, else the single row). */
int DecorationRows(int kind, int rows[2]) {
    switch (kind) {
    case 0: return 0;
    case 3: case 4: rows[0] = 1; return 1;
    case 5: case 6: rows[0] = 2, rows[1] = 3; return 2;
    default: rows[0] = 0; return 1;
    }
}

// With the flag set the value is taken as it stands; otherwise it is in millionths of the size. A
// value of 50000 at size 200 gives 10.
int32_t DecorationValue(const TextDecorationLine &row, int32_t value, int32_t size) {
    return row.flag ? value : TextRound(static_cast<double>(value) * size / 1000000.0);
}

}  // namespace

void TextOutlineFailAfter(int allocations) { g_outlineFailAfter = allocations; }

// The number of entries, without the end entry, that CollectTextOutlineHandles writes for the same
// flags. Both read the work marks, so call them before BuildTextOutlines, which clears the marks
// it handles.
int CountTextOutlineItems(const TextParagraph *p, bool markedOnly, bool all) {
    TextStyleAccess s(p, p->styleNumber);
    int n = 0;
    for (int32_t i = 0; i < p->charCount; i++) {
        if (!Considered(p, i, markedOnly)) continue;
        n += HasGlyphPiece(p->Cell(i)->code, all) + HasDecorationPiece(p->EffStyleWord(i, s.Get()), all);
    }
    return n;
}

// Writes one entry per piece, glyph before decoration, then an end entry, so out needs
// CountTextOutlineItems + 1 places. The fill and outline copies belong to the array, and
// FreeTextOutlineHandles deletes them.
void CollectTextOutlineHandles(const TextParagraph *p, TextOutlineHandle *out, bool markedOnly, bool all) {
    TextStyleAccess s(p, p->styleNumber);
    const TextFormatRecord *f = s.Get();
    int k = 0;
    for (int32_t i = 0; i < p->charCount; i++) {
        if (!Considered(p, i, markedOnly)) continue;
        WFillHandle *fill = CellFill(p, i, f);
        WOutlineHandle *outline = CellOutline(p, i, f);
        const bool pieces[2] = {HasGlyphPiece(p->Cell(i)->code, all), HasDecorationPiece(p->EffStyleWord(i, f), all)};
        for (int g = 0; g < 2; g++) {
            if (!pieces[g]) continue;
            // Just the piece kind is known here. The point index in the upper bits is filled in
            // later, by BuildTextOutlines or by the caller.
            out[k].flags = g == 0 ? TEXT_PIECE_GLYPH : 0;
            out[k].fill = fill ? WFillHandle::ConstructCopy(nullptr, fill) : nullptr;
            out[k].outline = outline ? WOutlineHandle::ConstructCopy(nullptr, outline) : nullptr;
            k++;
        }
    }
    // The end entry carries a negative multiple of 8 in place of a point index. Its null pointers
    // let the free loop treat it like the other entries.
    out[k].flags = -8;
    out[k].fill = nullptr;
    out[k].outline = nullptr;
}

void FreeTextOutlineHandles(TextOutlineHandle *handles) {
    if (!handles) return;
    // The loop stops at the end entry alone, so an array that CollectTextOutlineHandles has not
    // finished must not come here.
    for (TextOutlineHandle *h = handles;; h++) {
        delete h->fill;
        delete h->outline;
        if (IsTextPieceEnd(*h)) break;
    }
    std::free(handles);
}

// Writes through a cursor that it moves on, so successive calls for adjoining ranges fill one
// array. Entries follow the order of the collected handles, and both pieces of a character get the
// same place.
void CollectTextOutlinePositions(TextParagraph *p, TextOutlinePosition **position, int32_t from, int32_t to,
                                 int32_t x0, int32_t y0, const TextJustify &justify, bool markedOnly, bool all,
                                 bool withShifts) {
    if (from < 0) from = 0;
    if (to > p->charCount - 1) to = p->charCount - 1;
    int32_t x = x0;
    for (int32_t i = from; i <= to; i++) {
        TextStyleAccess s(p, p->styleNumber);
        const TextFormatRecord *f = s.Get();
        const int32_t advance = p->GetCharAdvance(i, justify, f);
        if (Considered(p, i, markedOnly)) {
            POINT at = {x, y0};
            int32_t angle = 0;
            if (withShifts) {
                p->GetCharPosition(i, i, i + 1, x, y0, justify, &at, 1, 0);
                angle = p->GetCharAngle(i, f, 1);
            }
            const int pieces = HasGlyphPiece(p->Cell(i)->code, all) + HasDecorationPiece(p->EffStyleWord(i, f), all);
            for (int k = 0; k < pieces; k++) *(*position)++ = TextOutlinePosition{at.x, at.y, angle};
        }
        // Unmarked characters still move x on. With x0 0 and advances 100 and 120, the first three
        // characters start at 0, 100 and 220.
        x += advance;
    }
}

// Gives a piece with nothing to draw a single point at the origin, so that it still has a count
// and a place in the point array. The piece must come in zeroed.
bool MakeEmptyOutline(TextOutlinePiece *piece) {
    piece->points = static_cast<POINT *>(Allocate(sizeof(POINT)));
    piece->nodeTypes = static_cast<uint8_t *>(Allocate(1));
    if (!piece->points || !piece->nodeTypes) {
        // The count is still 0 here, so FreeTextOutlinePiece releases whichever block was obtained
        // although owned is not set yet.
        FreeTextOutlinePiece(piece);
        return false;
    }
    piece->points[0] = POINT{0, 0};
    piece->nodeTypes[0] = 2;
    piece->count = 1;
    piece->owned = 1;
    return true;
}

void FreeTextOutlinePiece(TextOutlinePiece *piece) {
    // A piece with points but without ownership shares its arrays with an earlier character, which
    // frees them. A count of 0 marks a half-built piece whose blocks must go as well.
    if (piece->owned || !piece->count) {
        std::free(piece->points);
        std::free(piece->nodeTypes);
    }
    // Clearing the pointers makes a second call on the same piece harmless.
    std::memset(piece, 0, sizeof *piece);
}

bool BuildDecorationOutline(const TextParagraph *p, TextOutlinePiece *piece, int32_t size, uint32_t styleWord,
                            int32_t advance) {
    std::memset(piece, 0, sizeof *piece);
    if (!(styleWord & kDecorationBits)) return MakeEmptyOutline(piece);
    // Three kinds with at most two bars of five nodes each make 30.
    piece->points = static_cast<POINT *>(Allocate(30 * sizeof(POINT)));
    piece->nodeTypes = static_cast<uint8_t *>(Allocate(30));
    if (!piece->points || !piece->nodeTypes) {
        FreeTextOutlinePiece(piece);
        return false;
    }
    piece->owned = 1;
    TextStyleAccess s(p, p->styleNumber);
    const TextFormatRecord *f = s.Get();
    int bars = 0;
    // Underline, overline and strike-through in turn, each from x 0 to the advance on
    // baseline 0: five nodes per bar, closed.
    for (int g = 0; g < 3; g++) {
        int rows[2];
        // Kind 5 in bits 21 to 23 gives g 1 and rows 2 and 3, which are entries 6 and 7 of the
        // style's decorations.
        const int n = DecorationRows(static_cast<int>((styleWord >> (18 + 3 * g)) & 7), rows);
        for (int r = 0; r < n && bars < 6; r++) {
            const TextDecorationLine &row = f->decorations[4 * g + rows[r]];
            const int32_t top = DecorationValue(row, row.offset, size);
            // Thickness runs downwards from the offset. With the flag clear, offset -100000 and
            // thickness 50000 at size 200 put the bar between -20 and -30.
            const int32_t bottom = top - DecorationValue(row, row.thickness, size);
            POINT *q = piece->points + 5 * bars;
            uint8_t *t = piece->nodeTypes + 5 * bars;
            q[0] = {0, top}, q[1] = {advance, top}, q[2] = {advance, bottom}, q[3] = {0, bottom}, q[4] = q[0];
            t[0] = 8, t[1] = t[2] = t[3] = 0x40, t[4] = 0x48;
            bars++;
        }
    }
    piece->count = 5 * bars;
    // Bit 2 marks the first node of the whole piece, not of each bar. BuildTextOutlines clears it
    // again when it puts a lead node in front.
    if (bars) piece->nodeTypes[0] |= 2;
    return true;
}

// Builds the placement of one piece from an angle in millionths of a degree, so 90000000 is a
// quarter turn. Orientations 2 and 3 skew the shape instead of turning it; other values give a
// plain rotation.
void TextPieceMatrix(AffineMatrix *m, int32_t x, int32_t y, int32_t angle, int orientation) {
    MtxIdentity(m);
    const double t = angle / 1000000.0 * kTextPi / 180.0, c = std::cos(t), s = std::sin(t);
    // How far the turn is from upright: 45 degrees gives 45, while 90 and 270 both give 0. Within
    // one degree of upright a skew would flatten the shape almost to a line, so the plain rotation
    // is used there.
    const double degrees = std::fabs(std::fmod(std::fabs(angle / 1000000.0), 180.0) - 90.0);
    // Flipping the fixed axis once the cosine is negative keeps the determinant positive, so the
    // shape is not mirrored. At 120 degrees the cosine is -0.5, the sign -1 and the determinant
    // 0.5.
    const double sign = c < 0 ? -1.0 : 1.0;
    if (orientation == 2 && degrees > 1.0) {
        // The baseline follows the turn; the vertical axis stays vertical.
        MtxSetLinear(m, c, s, 0, sign);
    } else if (orientation == 3 && degrees > 1.0) {
        // The baseline stays horizontal; the vertical axis follows the turn.
        MtxSetLinear(m, sign, 0, -s, c);
    } else {
        MtxSetLinear(m, c, s, -s, c);
    }
    MtxSetOffset(m, x, y);
}

// Builds the shapes font by font, then joins them in character order into one point array, with a
// lead node before each piece. The handles and positions must have been collected with the same
// flags. On success the caller frees both arrays with std::free; on failure they stay null and the
// handles remain the caller's.
bool BuildTextOutlines(TextParagraph *p, bool markedOnly, bool all, bool placed, TextOutlineHandle *handles,
                       const TextOutlinePosition *positions, int32_t *pointCount, POINT **points,
                       uint8_t **nodeTypes) {
    *pointCount = 0;
    *points = nullptr;
    *nodeTypes = nullptr;
    const int32_t n = p->charCount;
    // The glyph of character i sits at 2 * i and its decoration at 2 * i + 1.
    std::vector<TextOutlinePiece> pieces(static_cast<size_t>(2 * n + 1));
    // 0 means left out, 1 reuses an earlier character's shapes and 2 has shapes of its own. The
    // joining pass needs this record because the work marks are used up by then.
    std::vector<uint8_t> included(static_cast<size_t>(n + 1), 0);
    for (TextOutlinePiece &piece : pieces) std::memset(&piece, 0, sizeof piece);
    auto freePieces = [&]() {
        for (TextOutlinePiece &piece : pieces) FreeTextOutlinePiece(&piece);
    };
    // The marks serve as the work list, so a full run marks all characters first. Each mark is
    // cleared when its character is handled; a failure can leave some set.
    if (!markedOnly)
        for (int32_t i = 0; i < n; i++) p->Cell(i)->cellFlags |= CELL_WORK_MARK;
    TextStyleAccess s(p, p->styleNumber);
    const TextFormatRecord *f = s.Get();
    AffineMatrix unit;
    MtxIdentity(&unit);
    for (int32_t i = 0; i < n; i++) {
        TextCell *cell = p->Cell(i);
        if (!(cell->cellFlags & CELL_WORK_MARK)) continue;
        const uint32_t word = p->EffStyleWord(i, f);
        if (!all && cell->code <= 32 && !(word & kDecorationBits)) {
            cell->cellFlags &= ~CELL_WORK_MARK;
            continue;
        }
        const int32_t face = p->EffFace(i, f), size = p->EffSize(i, f);
        const FontHandle font = FMCreateFont(nullptr, face, word, size, &unit, 0, 1);
        if (!font) {
            freePieces();
            return false;
        }
        int fontSize = size, shift = 0;
        FMGetFontSize(font, &fontSize);
        FMGetBaselineShift(font, &shift);
        bool ok = true;
        // This character and every later one of the same font; equal codes share.
        for (int32_t j = i; j < n && ok; j++) {
            TextCell *c = p->Cell(j);
            if (!(c->cellFlags & CELL_WORK_MARK)) continue;
            const uint32_t w = p->EffStyleWord(j, f);
            if (p->EffFace(j, f) != face || w != word || p->EffSize(j, f) != size) continue;
            if (!all && c->code <= 32 && !(w & kDecorationBits)) {
                c->cellFlags &= ~CELL_WORK_MARK;
                continue;
            }
            c->cellFlags &= ~CELL_WORK_MARK;
            included[j] = 1;
            int32_t earlier = -1;
            // Font and style are compared again because the range from i can hold characters built
            // in an earlier pass. With fonts F, G, F, G the pass at 1 meets character 2, which
            // already has shapes in font F.
            for (int32_t k = i; k < j && earlier < 0; k++)
                if (included[k] == 2 && p->Cell(k)->code == c->code && p->EffFace(k, f) == face &&
                    p->EffStyleWord(k, f) == word && p->EffSize(k, f) == size)
                    earlier = k;
            TextOutlinePiece *glyph = &pieces[2 * j], *decoration = &pieces[2 * j + 1];
            if (earlier >= 0) {
                for (int g = 0; g < 2; g++) {
                    pieces[2 * j + g] = pieces[2 * earlier + g];
                    // The copied pointers stay valid until freePieces runs at the end, and just
                    // the earlier piece frees them.
                    pieces[2 * j + g].owned = 0;
                }
                continue;
            }
            included[j] = 2;
            if (HasGlyphPiece(c->code, all)) {
                int count = 0;
                POINT *pts = nullptr;
                uint8_t *types = nullptr;
                if (c->code > 32 && FMGetUnscaledOutline(font, c->code, &pts, &types, &count) && count > 0) {
                    *glyph = TextOutlinePiece{count, pts, types, 1};
                } else {
                    // The call may have left arrays behind even without a usable count, so they
                    // are released before the one-point outline takes their place.
                    std::free(pts);
                    std::free(types);
                    ok = MakeEmptyOutline(glyph);
                }
            }
            if (ok && HasDecorationPiece(w, all)) {
                ok = BuildDecorationOutline(p, decoration, fontSize, w, c->advance);
                // The bars are built on baseline 0, so the font's baseline shift is added
                // afterwards. Sharing characters copy the finished points, so the shift is applied
                // once per built piece.
                for (int32_t k = 0; ok && k < decoration->count; k++) decoration->points[k].y += shift;
            }
        }
        // Released before the result is tested, so success and failure both give the font back.
        FMReleaseFont(font);
        if (!ok) {
            freePieces();
            return false;
        }
    }
    // The extra one per piece is its lead node: a glyph of 12 points and one bar of 5 need 13 + 6
    // = 19.
    int64_t total = 0;
    for (int32_t i = 0; i < n; i++)
        for (int g = 0; g < 2 && included[i]; g++)
            if (pieces[2 * i + g].count > 0) total += pieces[2 * i + g].count + 1;
    POINT *outPoints = static_cast<POINT *>(Allocate(sizeof(POINT) * static_cast<size_t>(total)));
    uint8_t *outTypes = static_cast<uint8_t *>(Allocate(static_cast<size_t>(total)));
    if (!outPoints || !outTypes) {
        std::free(outPoints);
        std::free(outTypes);
        freePieces();
        return false;
    }
    // index counts points and entry counts pieces. entry has to step in the order used by the
    // collecting functions, even for a piece without points, or the handles and positions would
    // slip against the shapes.
    int32_t index = 0, entry = 0;
    for (int32_t i = 0; i < n; i++) {
        if (!included[i]) continue;
        const bool exists[2] = {HasGlyphPiece(p->Cell(i)->code, all), HasDecorationPiece(p->EffStyleWord(i, f), all)};
        for (int g = 0; g < 2; g++) {
            if (!exists[g]) continue;
            const TextOutlinePiece &piece = pieces[2 * i + g];
            const TextOutlinePosition at = positions ? positions[entry] : TextOutlinePosition{0, 0, 0};
            if (handles) SetTextPieceIndex(&handles[entry], index);
            entry++;
            if (piece.count <= 0) continue;
            // The lead node holds the character's place, or the origin when unplaced, and is
            // already in final coordinates. The transform below therefore starts one node later.
            outPoints[index] = placed ? POINT{at.x, at.y} : POINT{0, 0};
            outTypes[index] = 2;
            std::memcpy(outPoints + index + 1, piece.points, sizeof(POINT) * piece.count);
            std::memcpy(outTypes + index + 1, piece.nodeTypes, piece.count);
            // The lead node has taken over bit 2, so the shape's own first node must lose it.
            outTypes[index + 1] &= static_cast<uint8_t>(~2);
            if (placed) {
                AffineMatrix m;
                // The paragraph's orientation counts only when characters are placed one by one;
                // otherwise pieces are simply turned.
                TextPieceMatrix(&m, at.x, at.y, at.angle, p->charPlacements ? p->orientation : 0);
                MtxTransformPoints(outPoints + index + 1, &m, piece.count);
            }
            index += piece.count + 1;
        }
    }
    if (handles) {
        const int32_t end = total > 0 ? static_cast<int32_t>(total) : 1;
        // The end entry holds the point total, negated and above the low bits: 19 points give
        // -152. An empty result uses 1 so that the entry remains negative.
        handles[entry].flags = static_cast<int32_t>((static_cast<uint32_t>(-8 * end)) |
                                                    (static_cast<uint32_t>(handles[entry].flags) & TEXT_PIECE_LOW_BITS));
    }
    freePieces();
    *pointCount = static_cast<int32_t>(total);
    *points = outPoints;
    *nodeTypes = outTypes;
    return true;
}

/* ---- The cache ---- */

void TextOutlineCache::FreeArrays() {
    // Frees the text side of the cache and marks it invalid; the fitted path curve is left to
    // Destroy. The handle loop includes the end entry at 2 * count, so count must match the array.
    std::free(points);
    std::free(nodeTypes);
    if (handles) {
        for (int32_t k = 0; k <= 2 * count; k++) {
            delete handles[k].fill;
            delete handles[k].outline;
        }
    }
    std::free(handles);
    std::free(positions);
    points = nullptr;
    nodeTypes = nullptr;
    handles = nullptr;
    positions = nullptr;
    count = pointCount = freeSlots = freePoints = 0;
    valid = 0;
}

// Sets up an empty cache with spare room: 20 characters get 1500 points and 30 slots, thus 61
// handles and 60 positions. With 0 characters nothing is allocated, yet the cache is valid and
// Insert grows it on demand. Existing arrays are overwritten, not freed.
bool TextOutlineCache::Init(int32_t characters) {
    if (characters > 0) {
        const int32_t pts = 50 * characters + 500, slots = characters + 10;
        points = static_cast<POINT *>(Allocate(sizeof(POINT) * pts));
        nodeTypes = static_cast<uint8_t *>(Allocate(pts));
        handles = static_cast<TextOutlineHandle *>(Allocate(sizeof(TextOutlineHandle) * (2 * slots + 1)));
        positions = static_cast<TextOutlinePosition *>(Allocate(sizeof(TextOutlinePosition) * 2 * slots));
        if (!points || !nodeTypes || !handles || !positions) {
            std::free(points), std::free(nodeTypes), std::free(handles), std::free(positions);
            points = nullptr, nodeTypes = nullptr, handles = nullptr, positions = nullptr;
            valid = 0;
            return false;
        }
        freePoints = pts;
        freeSlots = slots;
        // Even an empty cache needs its end entry, because OpenGap moves it along with the
        // handles.
        handles[0] = TextOutlineHandle{-8, nullptr, nullptr};
    }
    count = pointCount = 0;
    valid = 1;
    return true;
}

// Both arguments are free room beyond what is in use, and a negative one leaves that part alone.
// With 300 points used, a pointRoom of 500 gives a capacity of 800. If an allocation fails the
// whole cache is dropped and must be built anew.
bool TextOutlineCache::Resize(int32_t pointRoom, int32_t slotRoom) {
    if (pointRoom >= 0) {
        const int32_t capacity = pointCount + pointRoom;
        POINT *p = static_cast<POINT *>(Reallocate(points, sizeof(POINT) * capacity));
        // Stored at once, since a successful realloc has already given up the old block and a
        // later failure must free the new one.
        if (p) points = p;
        uint8_t *t = p ? static_cast<uint8_t *>(Reallocate(nodeTypes, capacity)) : nullptr;
        if (t) nodeTypes = t;
        if (!p || !t) {
            FreeArrays();
            return false;
        }
        freePoints = pointRoom;
    }
    if (slotRoom >= 0) {
        const int32_t slots = count + slotRoom;
        TextOutlineHandle *h =
            static_cast<TextOutlineHandle *>(Reallocate(handles, sizeof(TextOutlineHandle) * (2 * slots + 1)));
        if (h) {
            // A first allocation has no end entry to carry over, so it is written here.
            if (!handles) h[0] = TextOutlineHandle{-8, nullptr, nullptr};
            handles = h;
        }
        TextOutlinePosition *q =
            h ? static_cast<TextOutlinePosition *>(Reallocate(positions, sizeof(TextOutlinePosition) * 2 * slots))
              : nullptr;
        if (q) positions = q;
        if (!h || !q) {
            FreeArrays();
            return false;
        }
        freeSlots = slotRoom;
    }
    return true;
}

// Without reset, room below 500 points or 10 slots grows by that step, so 300 free points become
// 800. With reset, the room is set to exactly 500 and 10, which also shrinks it.
bool TextOutlineCache::Reserve(bool reset) {
    const bool points = freePoints < 500 || (reset && freePoints != 500);
    const bool slots = freeSlots < 10 || (reset && freeSlots != 10);
    return Resize(points ? (reset ? 500 : freePoints + 500) : -1, slots ? (reset ? 10 : freeSlots + 10) : -1);
}

// One past the last character gives the end of the points, so appending and removing the last
// character need no special case.
int32_t TextOutlineCache::FirstPointOf(int32_t at) const {
    return at < count ? TextPieceIndex(handles[2 * at]) : pointCount;
}

// Moves the characters from at onwards up by n slots and p points. The room must already be there,
// and the counts still have their old values; Insert updates them afterwards.
void TextOutlineCache::OpenGap(int32_t at, int32_t n, int32_t p) {
    const int32_t first = FirstPointOf(at);
    std::memmove(points + first + p, points + first, sizeof(POINT) * (pointCount - first));
    std::memmove(nodeTypes + first + p, nodeTypes + first, pointCount - first);
    // The end entry moves with the handles.
    std::memmove(handles + 2 * (at + n), handles + 2 * at, sizeof(TextOutlineHandle) * (2 * (count - at) + 1));
    std::memmove(positions + 2 * (at + n), positions + 2 * at, sizeof(TextOutlinePosition) * 2 * (count - at));
    // The loop stops before the end entry, whose flags hold a negated total instead of an index.
    for (int32_t k = 2 * (at + n); k < 2 * (count + n); k++) SetTextPieceIndex(&handles[k], TextPieceIndex(handles[k]) + p);
}

// Inserts n characters, two pieces each, whose point indices count from the start of the new
// block. On success the cache owns the fill and outline copies, and the caller frees just the
// array; on failure nothing was taken over.
bool TextOutlineCache::Insert(int32_t at, int32_t n, const POINT *newPoints, int32_t p, const uint8_t *newTypes,
                              const TextOutlineHandle *newHandles, const TextOutlinePosition *newPositions) {
    if (at < 0 || at > count || n < 0 || p < 0) return false;
    // Grown as Reserve grows, and further in the same steps while that is not enough.
    while (valid && (freeSlots < n || freePoints < p || !handles)) {
        // Reserve does nothing once 500 points and 10 slots are free, so larger requests grow by
        // Resize directly. For 1200 points with 100 free, the room goes 600, 1100, 1600.
        const bool enough = freePoints >= 500 && freeSlots >= 10 && handles;
        if (!(enough ? Resize(freePoints < p ? freePoints + 500 : -1, freeSlots < n ? freeSlots + 10 : -1)
                     : Reserve(false)))
            return false;
    }
    if (!valid) return false;
    // Read before OpenGap, which moves the handle this index comes from.
    const int32_t first = FirstPointOf(at);
    OpenGap(at, n, p);
    if (p) {
        std::memcpy(points + first, newPoints, sizeof(POINT) * p);
        std::memcpy(nodeTypes + first, newTypes, p);
    }
    for (int32_t k = 0; k < 2 * n; k++) {
        handles[2 * at + k] = newHandles[k];
        // A piece at 13 in the new block, inserted at point 200, ends up at 213.
        SetTextPieceIndex(&handles[2 * at + k], TextPieceIndex(newHandles[k]) + first);
        positions[2 * at + k] = newPositions[k];
    }
    count += n;
    pointCount += p;
    freeSlots -= n;
    freePoints -= p;
    handles[2 * count].flags = -8 * (pointCount > 0 ? pointCount : 1);
    return true;
}

// Takes out one character with both pieces and closes the gap in all four arrays. False can also
// mean that the trimming at the end failed, in which case the whole cache is gone.
bool TextOutlineCache::Remove(int32_t at) {
    if (!valid || at < 0 || at >= count) return false;
    const int32_t first = FirstPointOf(at), next = FirstPointOf(at + 1), removed = next - first;
    // Later characters move left by the step to the next one. With x at 0, 100 and 220, removing
    // the middle one gives 120 and brings the last to 100. Removing the last character moves
    // nothing.
    const int32_t dx = at + 1 < count ? positions[2 * (at + 1)].x - positions[2 * at].x : 0;
    for (int k = 0; k < 2; k++) {
        delete handles[2 * at + k].fill;
        delete handles[2 * at + k].outline;
    }
    std::memmove(points + first, points + next, sizeof(POINT) * (pointCount - next));
    std::memmove(nodeTypes + first, nodeTypes + next, pointCount - next);
    std::memmove(handles + 2 * at, handles + 2 * at + 2, sizeof(TextOutlineHandle) * (2 * (count - at - 1) + 1));
    std::memmove(positions + 2 * at, positions + 2 * at + 2, sizeof(TextOutlinePosition) * 2 * (count - at - 1));
    count--;
    pointCount -= removed;
    for (int32_t k = 2 * at; k < 2 * count; k++) {
        SetTextPieceIndex(&handles[k], TextPieceIndex(handles[k]) - removed);
        positions[k].x -= dx;
    }
    handles[2 * count].flags = -8 * (pointCount > 0 ? pointCount : 1);
    freeSlots++;
    freePoints += removed;
    // Trimming starts well above the normal room of 10 slots and 500 points, so single edits do
    // not reallocate each time.
    if (freeSlots > 20 || freePoints > 1000) return Reserve(true);
    return true;
}

// Also releases the fitted path curve. The cache object itself remains for the caller to delete.
void TextOutlineCache::Destroy() {
    std::free(renderPoints);
    std::free(renderTypes);
    std::free(lengths);
    renderPoints = nullptr;
    renderTypes = nullptr;
    lengths = nullptr;
    renderCount = 0;
    totalLength = 0;
    FreeArrays();
}

/* ---- Path text kept in step ---- */

namespace {

// Exclusive or, then multiply, as FNV-1a does, but on whole 32-bit words. Unsigned overflow wraps,
// and the order of the values matters.
uint32_t Mix(uint32_t h, uint32_t v) { return (h ^ v) * 16777619u; }

/* What a refit depends on: the path, the cached outlines and the first frame's matrix. */
int32_t FitValue(const TextObject *o, const TextPathRecord *r, const TextOutlineCache *c) {
    uint32_t h = 2166136261u;
    for (int32_t i = 0; i < r->pointCount; i++)
        h = Mix(Mix(Mix(h, static_cast<uint32_t>(r->points[i].x)), static_cast<uint32_t>(r->points[i].y)), r->nodeTypes[i]);
    // The outlines enter through their counts alone, not their points, so a change of shape with
    // equal counts would go unnoticed.
    h = Mix(Mix(h, static_cast<uint32_t>(c->pointCount)), static_cast<uint32_t>(c->count));
    if (o->frames.count) {
        uint32_t words[12];
        std::memcpy(words, &o->frames.items[0]->placement, sizeof words);
        for (uint32_t w : words) h = Mix(h, w);
    }
    return static_cast<int32_t>(h);
}

/* The pieces of the work-marked characters (all of them without markedOnly), two per
 * character, unplaced. */
bool BuildCharPieces(TextParagraph *p, bool markedOnly, int32_t *n, TextOutlineHandle **handles,
                     TextOutlinePosition **positions, int32_t *count, POINT **points, uint8_t **types) {
    *n = CountTextOutlineItems(p, markedOnly, true);
    *handles = static_cast<TextOutlineHandle *>(std::calloc(*n + 1, sizeof(TextOutlineHandle)));
    *positions = static_cast<TextOutlinePosition *>(std::calloc(*n + 1, sizeof(TextOutlinePosition)));
    *points = nullptr;
    *types = nullptr;
    // The extra zeroed element in each array leaves room for the end entry, and free accepts
    // whichever pointer is null.
    if (!*handles || !*positions) {
        std::free(*handles), std::free(*positions);
        return false;
    }
    // Has to run before BuildTextOutlines, which clears the marks that select the characters.
    CollectTextOutlineHandles(p, *handles, markedOnly, true);
    if (BuildTextOutlines(p, markedOnly, true, false, *handles, nullptr, count, points, types)) return true;
    FreeTextOutlineHandles(*handles);
    std::free(*positions);
    return false;
}

// Decides whether the cache holds real shapes or just handles and positions. A single character in
// orientation 0 needs none. With two characters and a free start, side 1 does need them, while
// side 0 on path kind 2 or 3 does not.
bool OutlinesNeeded(const TextPathRecord *r, int32_t n) {
    const TextPathHeader &h = r->header;
    if (h.orientation == 2 || h.orientation == 3) return true;
    return !h.fixedStart && n >= 2 && !(h.side == 0 && h.orientation != 1 && (r->pathKind == 2 || r->pathKind == 3));
}

}  // namespace

void DrawPathFeedback(TextObject *o, CGIContext *ctx) {
    TextPathRecord *r = GetTextPathRecord(o);
    if (!ctx || !r || !r->cache || r->cache->renderCount < 2 || !o->frames.count) return;
    // Works on a copy, so the cached curve stays free of the frame's placement.
    std::vector<POINT> shown(r->cache->renderPoints, r->cache->renderPoints + r->cache->renderCount);
    MtxTransformPoints(shown.data(), &o->frames.items[0]->placement, static_cast<int>(shown.size()));
    SelectObject(ctx->hdc, GetStockObject(WHITE_PEN));
    CGIPolyline(ctx, shown.data(), static_cast<int>(shown.size()));
    SelectObject(ctx->hdc, GetStockObject(BLACK_PEN));
}

// Brings the cache in step with one edit of the first paragraph, refits the path curve if needed
// and lays the text out again. The edit must already be made in the paragraph: index is the new
// character's place, or the place the removed one had.
bool UpdatePathTextOutlines(TextObject *o, CGIContext *ctx, int32_t index, bool inserted) {
    TextPathRecord *r = GetTextPathRecord(o);
    TextParagraph *p = o && o->paragraphs.count ? o->paragraphs.items[0] : nullptr;
    if (!r || !p) return false;
    bool fresh = false;
    // A text that now needs outlines for its placement (or no longer does) starts afresh.
    const int32_t needed = OutlinesNeeded(r, p->charCount) ? 1 : 0;
    if (!r->cache || !r->cache->valid || r->cache->usesOutlines != needed) {
        if (r->cache) {
            r->cache->Destroy();
            delete r->cache;
        }
        r->cache = new (std::nothrow) TextOutlineCache;
        if (!r->cache) return false;
        r->cache->usesOutlines = needed;
        // If this fails the cache is kept but invalid, so the next call starts afresh.
        if (!r->cache->Init(r->cache->usesOutlines ? p->charCount : 0)) return false;
        fresh = true;
    }
    TextOutlineCache *c = r->cache;
    if (fresh || !inserted) {
        if (!fresh && !c->Remove(index)) return false;
    }
    if (fresh || inserted) {
        if (!fresh) {
            if (index < 0 || index >= p->charCount) return false;
            // Marks left over from other work would bring in pieces of other characters, so all
            // are cleared before the new one is set.
            for (int32_t i = 0; i < p->charCount; i++) p->Cell(i)->cellFlags &= ~CELL_WORK_MARK;
            p->Cell(index)->cellFlags |= CELL_WORK_MARK;
        }
        int32_t pieces = 0, count = 0;
        TextOutlineHandle *handles = nullptr;
        TextOutlinePosition *positions = nullptr;
        POINT *pts = nullptr;
        uint8_t *types = nullptr;
        bool ok;
        if (c->usesOutlines) {
            ok = BuildCharPieces(p, !fresh, &pieces, &handles, &positions, &count, &pts, &types);
        } else {
            // Without shapes the cache still keeps two handles and positions per character. Their
            // point index is 0 and no points are inserted.
            pieces = CountTextOutlineItems(p, !fresh, true);
            handles = static_cast<TextOutlineHandle *>(std::calloc(pieces + 1, sizeof(TextOutlineHandle)));
            positions = static_cast<TextOutlinePosition *>(std::calloc(pieces + 1, sizeof(TextOutlinePosition)));
            ok = handles && positions;
            if (ok) CollectTextOutlineHandles(p, handles, !fresh, true);
            else std::free(handles), std::free(positions);
            if (ok)
                for (int32_t k = 0; k < pieces; k++) SetTextPieceIndex(&handles[k], 0);
        }
        if (!ok) return false;
        // The cache takes over the handle copies.
        ok = c->Insert(fresh ? 0 : index, pieces / 2, pts, count, types, handles, positions);
        // On success the copies live on in the cache, so just the array around them goes; on
        // failure they are deleted too.
        if (!ok) FreeTextOutlineHandles(handles);
        else std::free(handles);
        std::free(positions);
        std::free(pts);
        std::free(types);
        if (!ok) return false;
        // Forces a refit without relying on the hash, which does not look at the shapes.
        if (!fresh) c->dirty = 1;
    }
    const int32_t fit = FitValue(o, r, c);
    if (fresh || c->dirty || fit != c->fitState) {
        // Drawn with the old curve, so it has to come before the arrays are freed; the call after
        // the rebuild draws the new one.
        DrawPathFeedback(o, ctx);
        std::free(c->renderPoints), std::free(c->renderTypes), std::free(c->lengths);
        // With a count of 0 the later DrawPathFeedback call draws nothing if the geometry cannot
        // be built.
        c->renderPoints = nullptr, c->renderTypes = nullptr, c->lengths = nullptr, c->renderCount = 0;
        TextPathGeometry g;
        if (BuildTextPathGeometry(r, o->frames.count ? &o->frames.items[0]->placement : nullptr, 0, &g)) {
            c->renderCount = g.count;
            // The cache takes over the arrays and later releases them with std::free.
            c->renderPoints = g.points;
            c->renderTypes = g.nodeTypes;
            c->lengths = g.lengths;
            c->totalLength = g.length;
        }
        c->fitState = fit;
        c->dirty = 0;
        DrawPathFeedback(o, ctx);
    }
    // Runs on each successful update, even when the curve was kept, since the characters
    // themselves may have changed.
    if (!LayoutOutlinesOnPath(o, r)) return false;
    if (ctx) DrawTextRunLines(o, ctx, 0, 0, 0, 0, 0);
    return true;
}
