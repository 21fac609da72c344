/*
 * Turns positioned characters into PostScript text objects. Between PsBeginTextObject and
 * PsEndTextObject, each character passed to PsShowTextRun first has its font checked, then either
 * joins the open string or is drawn as a path. The text state in the job's engine block links
 * these steps: it remembers the selected font, the rotation and where the open string ends, so
 * output is written only when something changes. While a pattern is collected, the same pieces are
 * wrapped in braces and arrays, which must balance across the calls.
 */
#include "print/postscript/pstext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "print/postscript/psfontdl.h"
#include "print/postscript/pslists.h"
#include "print/postscript/pspath.h"
#include "print/postscript/pstype1.h"
#include "print/postscript/pswriter.h"
#include "resources/resource.h"
#include "base/base.h"
#include "print/postscript/pscollect.h"

namespace {

constexpr int kStringsBeforeRestart = 100;

/* Braces around a piece while a pattern is collected; none inside the comment that holds
   the text of characters drawn as outlines (a brace there would be left unbalanced). */
void OpenUnlessComment(PrintJobRecord *job, bool comment) {
    if (!comment && PsCollecting(job)) PsPrintf(job, "{");
}
void CloseUnlessComment(PrintJobRecord *job, bool comment) {
    if (!comment && PsCollecting(job)) PsPrintf(job, "}");
}

PsTextState &Text(PrintJobRecord *job) { return job->engineState->text; }

bool NoOutline(const OutlineRecord *o) { return !o || (o->flags & OUTLINE_KIND_MASK) == 1; }

// The comment argument must be the one the string was opened with, since it decides whether a
// closing brace is due. Closing with no string open does nothing and counts nothing.
void CloseString(PrintJobRecord *job, bool comment) {
    PsTextState &t = Text(job);
    if (!t.stringOpen) return;
    PsPrintf(job, ") @t\r\n");
    CloseUnlessComment(job, comment);
    t.stringOpen = 0;
    ++t.stringCount;
}

// Adds one character to the open string if it falls where the string's text ends, and otherwise
// closes that string and starts another at p. stringX holds the expected position of the next
// character, and differences of up to one unit are taken as rounding.
void ShowChar(PrintJobRecord *job, FontHandle font, uint16_t code, POINT p, int32_t rotation, bool comment) {
    PsTextState &t = Text(job);
    if (t.stringOpen) {
        // Quote characters start a string of their own, as does each character of rotated text: a
        // string advances along its own baseline only, so rotated characters are placed one by
        // one.
        bool close = code == 0x27 || code == 0x91 || code == 0x92 ||
                     ((job->flags & PRINT_OUTPUT_MASK) == PRINT_OUTPUT_PS_PRINTER && FMIsSubstitutedFontShared(font)) ||
                     std::labs(p.y - t.stringY) > 1 || rotation != t.rotation || t.rotation != 0;
        if (!close) {
            const long dx = p.x - t.stringX;
            if (std::labs(dx) > 1) {
                // A gap can be filled with spaces only when it is a whole number of them: with
                // spaceWidth 500, a dx of 1000 adds two spaces, while 1200 starts a new string.
                // Outline and bitmap fonts have spaceWidth 0, so a gap in them ends the string.
                if (t.spaceWidth == 0 || dx % t.spaceWidth != 0) {
                    close = true;
                } else {
                    for (long k = dx / t.spaceWidth; k > 0; --k) PsPrintf(job, " ");
                    t.stringX = p.x;
                }
            }
        }
        if (close) CloseString(job, comment);
    }
    // An @n inside a comment would have no effect on the output, so the remembered rotation must
    // stay unchanged there too. 45000000 is written as "45.00 @n".
    if (rotation != t.rotation && !comment) {
        OpenUnlessComment(job, comment);
        PsPrintf(job, "%.2f @n ", rotation * 1e-6);
        CloseUnlessComment(job, comment);
        t.rotation = rotation;
    }
    if (!t.stringOpen) {
        OpenUnlessComment(job, comment);
        PsPrintf(job, "%d %d (", static_cast<int>(p.x), static_cast<int>(p.y));
        t.stringOpen = 1;
        t.stringX = p.x;
        t.stringY = p.y;
    }
    // Parentheses, the backslash and the square brackets go out as three octal digits, as does
    // everything outside 0x20 to 0x7A: "(" becomes \050. The fixed three digits keep a digit that
    // follows from being read as part of the code.
    if (code >= 0x20 && code <= 0x7A && code != '(' && code != ')' && !(code >= 0x5B && code <= 0x5D))
        PsPrintf(job, "%c", static_cast<char>(code));
    else
        PsPrintf(job, "\\%.3o", static_cast<unsigned>(code & 0xFF));
    int32_t width = 0;
    if (FMGetCharWidths(font, &code, 1, &width)) t.stringX += width;
}

const PsFontEntry *FindFontEntry(PrintJobRecord *job, const PsFontDescriptor *d) {
    const PsFontList *list = job->engineState->fonts;
    if (!list) return nullptr;
    const PsFontKey key = {d->faceId, d->size, d->styleBits};
    int32_t at = 0;
    return PsResListFindFont(list, &key, &at) ? &list->entries[at] : nullptr;
}

// A font of no size makes the interpreter's font matrix singular, and the first
// character shown in it stops the page: the smallest size the units hold (which shows
// nothing visible) takes its place.
double SelectableSize(int32_t size) { return size != 0 ? static_cast<double>(size) : 1.0; }

// The size comes from the font itself, while the name comes from the list entry. info is read only
// after both font calls have succeeded, so the order of the tests matters.
void WriteFontSelect(PrintJobRecord *job, FontHandle font, const PsFontEntry *entry, bool comment) {
    int size = 0;
    FMGetFontSize(font, &size);
    int face = 0;
    uint32_t style = 0;
    FaceInfo info;
    const bool symbol = FMGetFontFace(font, &face, &style) && FMGetFaceInfo(face, &info) && (info.infoFlags & INFO_SYMBOL);
    OpenUnlessComment(job, comment);
    PsPrintf(job, "/");
    // The underscore is part of the name being selected, so this test has to agree with the names
    // under which the fonts are defined.
    if (!entry->substituted && !symbol && std::strncmp(entry->psName, "MSTT", 4) != 0) PsPrintf(job, "_");
    PsPrintf(job, "%s %.5lf z\r\n", entry->psName, SelectableSize(size));
    CloseUnlessComment(job, comment);
}

}  // namespace

// "AB" gives 1 x 65 + 2 x 66 = 197 and so -197; null or empty text gives 0. Forcing the sign
// downwards also holds for the lowest 32-bit value, which has no positive counterpart.
int32_t PsHashName(const char *text) {
    int32_t sum = 0;
    for (int i = 0; text && text[i]; ++i) sum += (i + 1) * static_cast<int32_t>(static_cast<signed char>(text[i]));
    return sum < 0 ? sum : -sum;
}

// 254000 size units span resolutionX pixels, and MulDiv rounds to the nearest: size 42400 at 600
// gives 100.
int PsSizeToPixels(const PrintJobRecord *job, int32_t size) { return ::MulDiv(size, job->resolutionX, 254000); }

void PsInvalidateFont(PrintJobRecord *job) {
    if (job && job->engineState) job->engineState->engineFlags |= PS_ENGINE_FONT_STALE;
}

void PsCloseString(PrintJobRecord *job) { CloseString(job, false); }

void PsShowTextChar(PrintJobRecord *job, FontHandle font, uint16_t code, POINT position, int32_t rotation) {
    ShowChar(job, font, code, position, rotation, false);
}

// Writes the text box, matrix, fill, outline and paint operator before any character. While
// collecting, the array opened last stays open for the strings, and PsEndTextObject closes it.
int PsBeginTextObject(PrintJobRecord *job, const AffineMatrix *matrix, const FillRecord *fill,
                      const OutlineRecord *outline, const WorldRect *rect) {
    PsJobState *state = job->engineState;
    const bool collecting = PsCollecting(job);
    PsPrintf(job, "@rax ");
    if (collecting) PsPrintf(job, "@sax [{");
    PsWritePoint(job, POINT{rect->left, rect->bottom}, 1);
    PsWritePoint(job, POINT{rect->right, rect->top}, 1);
    PsPrintf(job, "@E\r\n");
    // The page origin is added to a copy, so the caller's matrix stays as it was. The linear test
    // is unaffected by that translation; its flag later keeps bitmap fonts out of scaled or turned
    // text.
    AffineMatrix copy = *matrix;
    if (MtxHasLinearPart(&copy))
        state->engineFlags |= PS_ENGINE_TEXT_LINEAR;
    else
        state->engineFlags &= ~PS_ENGINE_TEXT_LINEAR;
    // The same page origin as every path point (PsToPointsX/Y): the page rectangle's.
    MtxTranslate(&copy, job->pageRect.right, job->pageRect.top);
    PsWriteMatrix(job, &copy, 1);
    PsPrintf(job, "@tm\r\n");
    if (collecting) PsPrintf(job, "}");
    PsWriteFill(job, fill);
    PsWriteOutline(job, outline);
    if (collecting) PsPrintf(job, "{");
    PsPrintf(job, "%s\r\n", PsPaintOperator(fill, outline, 1, 1));
    if (collecting) PsPrintf(job, "} @sax [");
    if (state->fonts) {
        PsTextState &t = state->text;
        t.kind = PS_FONT_KIND_OUTLINES;
        state->engineFlags |= PS_ENGINE_FONT_STALE;
        // The stale flag alone only makes PsSelectFont choose again, and it writes nothing if font
        // and kind are unchanged. A size that matches no font makes sure the new object gets its
        // own selection.
        t.size = -1;
        t.stringOpen = 0;
        t.stringCount = 0;
        t.rotation = 0;
    }
    return 1;
}

int PsEndTextObject(PrintJobRecord *job) {
    const bool collecting = PsCollecting(job);
    // The last string must end before the closing operators, or they would become part of its
    // text.
    PsCloseString(job);
    if (collecting) PsPrintf(job, "] @eax {");
    PsPrintf(job, "T\r\n");
    if (collecting) PsPrintf(job, "}] @eax\r\n");
    return 1;
}

int PsShowTextRun(PrintJobRecord *job, FontHandle font, const PsFontDescriptor *d, const FillRecord *fill,
                  const OutlineRecord *outline, uint16_t code, POINT position, int32_t rotation, void *) {
    // Spaces and control codes are not written here; a space shows up as a gap before the next
    // character, which ShowChar fills or turns into a new string.
    if (code <= 32) return 1;
    PsJobState *state = job->engineState;
    PsTextState &t = state->text;
    // While collecting, the array is ended and a new one begun after more than 100 pieces, which
    // keeps each one short. A character drawn as outlines counts twice, once for its comment
    // string and once for its path.
    if (t.stringCount > kStringsBeforeRestart) {
        PsCloseString(job);
        if (PsCollecting(job)) PsPrintf(job, "] @eax @sax [\r\n");
        t.stringCount = 0;
    }
    int shift[2] = {0, 0};
    if (FMGetBaselineShift(font, shift)) {
        position.x += shift[0];
        position.y += shift[1];
    }
    if (d->size != t.size || d->faceId != t.faceId || (d->styleBits & FM_STYLE_BITS) != t.styleBits ||
        (state->engineFlags & PS_ENGINE_FONT_STALE)) {
        // PsSelectFont compares the descriptor with the previous values in t, so these may be
        // replaced only after it returns.
        const int kind = PsSelectFont(job, font, d, fill, outline);
        state->engineFlags &= ~PS_ENGINE_FONT_STALE;
        t.size = d->size;
        t.faceId = d->faceId;
        t.styleBits = d->styleBits & FM_STYLE_BITS;
        t.kind = kind;
    }
    switch (t.kind) {
    case PS_FONT_KIND_OUTLINES:
        // The text stays readable inside a comment; the glyph is drawn as a path.
        PsPrintf(job, "%s ", LoadStr(IDS_PS_OUTLINE_TEXT));
        ShowChar(job, font, code, position, rotation, true);
        // Closing ends the comment's line; without it the path that follows would be swallowed by
        // the comment.
        CloseString(job, true);
        return PsDrawGlyphOutline(job, font, d, fill, outline, code, position, rotation);
    case PS_FONT_KIND_BITMAP:
    case PS_FONT_KIND_POSTSCRIPT:
        // An 8-bit font has no place for a code above 255: its glyph is drawn as a path.
        if (code > 255) {
            // An open string must end first, or the path operators would be shown as text.
            PsCloseString(job);
            return PsDrawGlyphOutline(job, font, d, fill, outline, code, position, rotation);
        }
        PsShowTextChar(job, font, code, position, rotation);
        return 1;
    default: return 1;
    }
}

// Draws one glyph as a filled or outlined path at the given position. Returns 0, with nothing
// written, when its outline cannot be read.
int PsDrawGlyphOutline(PrintJobRecord *job, FontHandle font, const PsFontDescriptor *, const FillRecord *fill,
                       const OutlineRecord *outline, uint16_t code, POINT position, int32_t rotation) {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    if (!PsReadGlyphOutline(font, code, &points, &nodes)) return 0;
    // A last node with its top two bits clear has nothing after it to draw; its point goes with it
    // so that the two vectors stay in step.
    if (!nodes.empty() && (nodes.back() >> 6) == 0) {
        points.pop_back();
        nodes.pop_back();
    }
    AffineMatrix m;
    MtxIdentity(&m);
    // The turn comes before the move, so the glyph rotates about its own origin and not about the
    // page's.
    if (rotation != 0) MtxRotate(&m, rotation);
    MtxTranslate(&m, position.x, position.y);
    const int count = static_cast<int>(points.size());
    if (count > 0) MtxTransformPoints(points.data(), &m, count);
    OpenUnlessComment(job, false);
    // A texture cannot be painted by an operator: the glyph becomes the clip path and the hook
    // draws the tile through it. The flag is up only while the hook runs, and @rs lifts the clip
    // again so that later characters are not cut by it.
    if (fill && fill->type == FILL_TEXTURE) {
        PsWriteClipPath(job, count, points.data(), nodes.data(), fill, outline, 1);
        PsPrintf(job, "@sv eoclip $ctm setmatrix\r\n");
        PsJobState *state = job->engineState;
        state->engineFlags |= PS_ENGINE_FILL_HOOK_RUNNING;
        if (job->fillRenderHook.proc) job->fillRenderHook.proc(job->output, fill->tiled.tileData, job->fillRenderHook.data);
        state->engineFlags &= ~PS_ENGINE_FILL_HOOK_RUNNING;
        PsPrintf(job, " @rs n\r\n");
    } else {
        PsWritePathPoints(job, count, points.data(), nodes.data(), 1, 0, fill, outline);
        PsPrintf(job, "%s\r\n", PsPaintOperator(fill, outline, 1, 0));
    }
    CloseUnlessComment(job, false);
    ++Text(job).stringCount;
    return 1;
}

// Chooses how the font prints and writes the selection if font or kind has changed. The caller
// stores the returned kind and the descriptor in the text state; here only spaceWidth is updated.
// A font missing from the list prints as outlines.
int PsSelectFont(PrintJobRecord *job, FontHandle font, const PsFontDescriptor *d, const FillRecord *fill,
                 const OutlineRecord *outline) {
    PsCloseString(job);
    PsJobState *state = job->engineState;
    PsTextState &t = state->text;
    const PsFontEntry *entry = FindFontEntry(job, d);
    int kind = entry ? PsFontKind(entry) : static_cast<int>(PS_FONT_KIND_OUTLINES);
    // A font that had no room for all its codes would lack some characters.
    if (entry && (entry->flags & PS_FONT_FULL)) kind = PS_FONT_KIND_OUTLINES;
    // A bitmap font serves only a plain uniform fill without an outline, in text that is merely
    // moved; anything else needs the glyph's real shape.
    if (kind == PS_FONT_KIND_BITMAP &&
        !(fill && fill->type == FILL_UNIFORM && NoOutline(outline) && !(state->engineFlags & PS_ENGINE_TEXT_LINEAR)))
        kind = PS_FONT_KIND_OUTLINES;
    if (kind == PS_FONT_KIND_POSTSCRIPT && fill && fill->type == FILL_TEXTURE) kind = PS_FONT_KIND_OUTLINES;
    if (d->size == t.size && d->faceId == t.faceId &&
        (d->styleBits & FM_STYLE_BITS) == t.styleBits && kind == t.kind)
        return kind;
    switch (kind) {
    case PS_FONT_KIND_OUTLINES:
        // The selection continues on this comment's line, so it records the font without selecting
        // it; both branches end the line.
        PsPrintf(job, "\r\n%%%% FontChange:");
        if (entry)
            WriteFontSelect(job, font, entry, true);
        else
            PsPrintf(job, "\r\n");
        t.spaceWidth = 0;
        break;
    case PS_FONT_KIND_BITMAP:
        PsWriteBitmapFontSelect(job, font, entry);
        t.spaceWidth = 0;
        break;
    case PS_FONT_KIND_POSTSCRIPT: {
        PsWriteFontSelect(job, font, entry);
        const uint16_t space = 32;
        int32_t width = 0;
        // Only this kind gets a space width, so only its strings can bridge gaps with spaces; if
        // the width cannot be read, 0 turns that off.
        t.spaceWidth = FMGetCharWidths(font, &space, 1, &width) ? width : 0;
        break;
    }
    default: break;
    }
    return kind;
}

void PsWriteFontSelect(PrintJobRecord *job, FontHandle font, const PsFontEntry *entry) {
    WriteFontSelect(job, font, entry, false);
}

void PsWriteBitmapFontSelect(PrintJobRecord *job, FontHandle, const PsFontEntry *entry) {
    const int px = PsSizeToPixels(job, entry->size);
    const int resolution = job->resolutionX > 0 ? job->resolutionX : 1;
    // The size is worked back from whole pixels so that it fits the bitmaps: 42400 at 600 is 100
    // pixels, which is written as 42333. A resolution of 0 or less is replaced by 1 to avoid
    // dividing by zero.
    const int32_t size = static_cast<int32_t>(static_cast<double>(px) / resolution * 254000);
    OpenUnlessComment(job, false);
    PsPrintf(job, "/%s %.5lf z\r\n", entry->psName, SelectableSize(size));
    CloseUnlessComment(job, false);
}
