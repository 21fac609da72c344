/* The PostScript device: the engine's drawing as one page of a level 1 PostScript
 * file with structuring comments. Device pixels are the printable area of the page at
 * the set-up file's resolution. */
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/dlist/dldb.h"
#include "engine/dlist/dlinstr.h"
#include "engine/zrint.h"

namespace {

// Turns drawing calls into PostScript text as they arrive and keeps no picture in memory.
// Initialisation opens the output, reads and checks the set-up, then writes the header, prolog and
// page transform; termination ends the page and closes the file. Output runs through Put, which
// notes a failed write in the instance's record until termination reports it. Window calls find
// that record through the window table. Between calls the page stays two gsave levels deep: the
// outer one holds the clip, the inner one the window's transform, and an operation that leaves a
// level must open it again.
struct MdpData {
    ZrFile file;
    // Number of the next colour procedure. It starts at 9 because the prolog already defines C0 to
    // C8.
    int32_t nextColour;
    double paperWidth, paperHeight;
    double marginLeft, marginRight, marginTop, marginBottom;
    double textScale, imageScale;
    int32_t dpi;
    uint32_t orientation;  /* bit 0 landscape */
    int32_t level;
    int32_t writeFailed;
};

// POLY_SPLIT bounds the points in one filled path, MAX_TEXT sizes the escape buffer of
// _mdp_draw_text, and MAX_PIXELS is the largest 16-bit coordinate.
enum { POLY_SPLIT = 1000, MAX_TEXT = 255, MAX_PIXELS = 32767 };

const MdpData kDefaults = {0, 9, 8.5, 11.0, 0.25, 0.27, 0.27, 0.25, 1.0, 1.0, 75, 1, 1, 0};

MdpData *PrivOf(int32_t instance) { return static_cast<MdpData *>(_ZrInstancePrivate(instance)); }

MdpData *PrivOfWindow(int32_t window) {
    ZrWindowEntry *w = _ZrWindow(window);
    return w ? PrivOf(w->instance) : nullptr;
}

/* The file layer writes text in pieces of bounded length, so longer output is fed
 * to it in slices; a slice that does not go out whole marks the file as failed. */
void Put(MdpData *p, const char *text, size_t len) {
    // The handle is 0 once the page has been ended, so late drawing calls write nothing.
    if (!p || !p->file) return;
    while (len > 0) {
        size_t n = len < 128 ? len : 128;
        char slice[130];
        std::memcpy(slice, text, n);
        slice[n] = '\0';
        // The expected count takes two for each newline: "ab\n" must come back as 4, not 3.
        // Comparing with the plain length would mark every file with line ends as failed.
        int32_t want = static_cast<int32_t>(n);
        for (size_t i = 0; i < n; ++i)
            if (slice[i] == '\n') ++want;
        if (_ZrWriteText(slice, p->file) != want) p->writeFailed = 1;
        text += n;
        len -= n;
    }
}

void Out(MdpData *p, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Out(MdpData *p, const char *format, ...) {
    // A longer result is cut to 511 characters without notice. Text of open length, such as the
    // pattern procedures or an escaped string, therefore goes through OutText or Put.
    char text[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    Put(p, text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
}

void OutText(MdpData *p, const char *text) { Put(p, text, std::strlen(text)); }

/* ---- Set-up file ----------------------------------------------------------------- */

bool Number(const char *text, double *value) {
    char *end = nullptr;
    double v = std::strtod(text, &end);
    // Text after the number is ignored, so "0.5 in" reads as 0.5. On failure the target is
    // untouched, which is how a bad set-up value leaves the default in force.
    if (end == text || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// Overwrites only the fields it finds a usable line for, so the caller must fill in the defaults
// first. Keys must match exactly from the start of the line, spaces included, and a later line
// replaces an earlier one. Ranges are left to CheckSetup.
void ReadSetup(MdpData *p, const char *name) {
    ZrFile file = _ZrOpenFile(name, ZR_FILE_READ);
    if (!file) return;
    char line[1025];
    while (_ZrReadLine(line, sizeof line, file)) {
        struct Key {
            const char *key;
            double *value;
        } const keys[] = {
            {"MARGIN LEFT = ", &p->marginLeft}, {"MARGIN RIGHT = ", &p->marginRight},
            {"MARGIN TOP = ", &p->marginTop},   {"MARGIN BOTTOM = ", &p->marginBottom},
            {"BITMAP TEXT = ", &p->textScale},  {"BITMAP IMAGE = ", &p->imageScale},
        };
        bool done = false;
        for (const Key &k : keys) {
            size_t n = std::strlen(k.key);
            if (std::strncmp(line, k.key, n) != 0) continue;
            Number(line + n, k.value);
            done = true;
        }
        if (done) continue;
        if (!std::strncmp(line, "ORIG = ", 7)) {
            if (!std::strncmp(line + 7, "LANDSCAPE", 9)) p->orientation |= 1u;
            else if (!std::strncmp(line + 7, "PORTRAIT", 8)) p->orientation &= ~1u;
        } else if (!std::strncmp(line, "PAPER SIZE = ", 13)) {
            char w[64], h[64];
            double pw, ph;
            // "8.5x11" is split at the x. Both halves must be numbers before either is stored, so
            // a half-readable line cannot mix one new side with one old.
            if (std::sscanf(line + 13, "%63[^x]x%63s", w, h) == 2 && Number(w, &pw) && Number(h, &ph)) {
                p->paperWidth = pw;
                p->paperHeight = ph;
            }
        } else if (!std::strncmp(line, "DPI = ", 6)) {
            long v;
            if (std::sscanf(line + 6, "%ld", &v) == 1) p->dpi = static_cast<int32_t>(v);
        } else if (!std::strncmp(line, "LEVEL = ", 8)) {
            long v;
            if (std::sscanf(line + 8, "%ld", &v) == 1) p->level = static_cast<int32_t>(v);
        }
    }
    _ZrCloseFile(file);
}

double PrintableWidth(const MdpData *p) { return p->paperWidth - p->marginLeft - p->marginRight; }
double PrintableHeight(const MdpData *p) { return p->paperHeight - p->marginTop - p->marginBottom; }

/* Values that would give no page, a page past the 16-bit pixel grid, or no text
 * fall back to the defaults. */
void CheckSetup(MdpData *p) {
    // The resolution comes first because the page tests below multiply by it.
    if (p->dpi <= 0) p->dpi = kDefaults.dpi;
    auto pageOk = [p]() {
        double w = PrintableWidth(p), h = PrintableHeight(p);
        return p->marginLeft >= 0 && p->marginRight >= 0 && p->marginTop >= 0 && p->marginBottom >= 0 &&
               w * p->dpi >= 1.0 && h * p->dpi >= 1.0 && p->paperWidth < 1000 && p->paperHeight < 1000;
    };
    auto fits = [p]() { return PrintableWidth(p) * p->dpi <= MAX_PIXELS && PrintableHeight(p) * p->dpi <= MAX_PIXELS; };
    // The finer resolution is given up before the page size. Letter paper at 4800 dpi has 10.48 *
    // 4800 = 50304 rows, past 32767, so it drops to 75 dpi and keeps its paper and margins.
    if (!fits()) p->dpi = kDefaults.dpi;
    // Past the grid even at the default resolution, the page itself falls back.
    if (!pageOk() || !fits()) {
        // Paper and margins fall back together, since margins make sense only against the paper
        // they were given for.
        p->paperWidth = kDefaults.paperWidth;
        p->paperHeight = kDefaults.paperHeight;
        p->marginLeft = kDefaults.marginLeft;
        p->marginRight = kDefaults.marginRight;
        p->marginTop = kDefaults.marginTop;
        p->marginBottom = kDefaults.marginBottom;
    }
    if (!(p->textScale > 0 && p->textScale <= 100)) p->textScale = kDefaults.textScale;
}

/* ---- Prolog ---------------------------------------------------------------------- */

const char *const kProlog[] = {
    "/BD {bind def} bind def",
    "/L /lineto load def",
    "/M {newpath moveto} BD",
    "/S {dup 0 eq {pop .5} if W mul setlinewidth stroke} def",
    "/W 1.0 def",
    "/DSM {/SM matrix currentmatrix def} BD",
    "/SSM {SM setmatrix} BD",
    "/BOX {0 0 M 0 1 L 1 1 L 1 0 L closepath} def",
    "/D0 {[] 0 setdash} BD",
    "/D1 {[4] 0 setdash} BD",
    "/D2 {[8] 0 setdash} BD",
    "/D3 {[16] 0 setdash} BD",
    "/D4 {[16 6 4 6] 0 setdash} BD",
    "/C0 {1.0 setgray} BD",
    "/C1 {0.0 setgray} BD",
    "/C2 {0.5 setgray} BD",
    "/C3 {1.0 0.0 0.0 setrgbcolor} BD",
    "/C4 {0.0 1.0 0.0 setrgbcolor} BD",
    "/C5 {0.0 0.0 1.0 setrgbcolor} BD",
    "/C6 {1.0 1.0 0.0 setrgbcolor} BD",
    "/C7 {1.0 0.0 1.0 setrgbcolor} BD",
    "/C8 {0.0 1.0 1.0 setrgbcolor} BD",
};

/* Uncoloured tiling patterns for level 1 interpreters. PATmp takes a pattern
 * dictionary and the cell matrix and leaves the pattern with the cell fixed to the
 * current user space. PATsp makes fill, eofill, stroke and show paint the pattern in
 * the current colour; PATusp puts the operators back. */
const char kPatterns[] =
    "/PATdict 16 dict def\n"
    "PATdict begin\n"
    "/fill systemdict /fill get def\n"
    "/eofill systemdict /eofill get def\n"
    "/stroke systemdict /stroke get def\n"
    "/show systemdict /show get def\n"
    "end\n"
    "/setcmykcolor where {pop} {\n"
    " /setcmykcolor {1 sub 4 1 roll 3 {3 index add neg dup 0 lt {pop 0} if 3 1 roll} repeat\n"
    "  setrgbcolor pop} bind def\n"
    "} ifelse\n"
    "/PATmp {\n"
    " matrix currentmatrix matrix concatmatrix\n"
    " exch dup length 2 add dict copy dup 3 1 roll exch /PATcell exch put\n"
    "} bind def\n"
    "/PATtile {\n"
    " PATdict /cur get /PATcell get setmatrix\n"
    " pathbbox /PATy1 exch ceiling def /PATx1 exch ceiling def\n"
    " floor /PATy0 exch def floor /PATx0 exch def\n"
    " PATy0 1 PATy1 {\n"
    "  PATx0 1 PATx1 {\n"
    "   1 index gsave translate PATdict /cur get dup /PaintProc get exec grestore\n"
    "  } for pop\n"
    " } for\n"
    "} bind def\n"
    "/PATfill {gsave clip PATtile grestore newpath} bind def\n"
    "/PATeofill {gsave eoclip PATtile grestore newpath} bind def\n"
    "/PATstroke {\n"
    " {strokepath} stopped {\n"
    "  (*** PATstroke Warning: Path is too complex, stroking with gray) =\n"
    "  gsave .5 setgray PATdict /stroke get exec grestore newpath\n"
    " } {PATfill} ifelse\n"
    "} bind def\n"
    "/PATshow {\n"
    " dup gsave currentpoint newpath moveto true charpath PATfill grestore\n"
    " stringwidth rmoveto\n"
    "} bind def\n"
    "/PATsp {\n"
    " PATdict exch /cur exch put\n"
    " /fill {PATfill} def /eofill {PATeofill} def /stroke {PATstroke} def /show {PATshow} def\n"
    "} bind def\n"
    "/PATusp {\n"
    " /fill PATdict /fill get def /eofill PATdict /eofill get def\n"
    " /stroke PATdict /stroke get def /show PATdict /show get def\n"
    "} bind def\n";

/* ---- Geometry helpers ------------------------------------------------------------ */

/* Point runs break their line after point k when count - k is a multiple of 3. */
void PointRun(MdpData *p, int32_t count, const int16_t *points) {
    // Point 0 is missing here because the caller has already written it with moveto. The last line
    // is left open for the painting operator: with 7 points, breaks follow points 1 and 4, and
    // points 5 and 6 share their line with it.
    for (int32_t k = 1; k < count; ++k) {
        Out(p, "%8.1f %8.1f L ", static_cast<double>(points[2 * k]), static_cast<double>(points[2 * k + 1]));
        if ((count - k) % 3 == 0) OutText(p, "\n");
    }
}

void Stroke(MdpData *p, int32_t colour, int32_t background, int32_t style, int32_t width, int32_t count,
            const int16_t *points) {
    if (count < 1) return;
    // A dashed line with a background is first drawn solid in that colour, so the gaps of the
    // dashes on top show it. Style 0 has no gaps and skips this pass; -1 means no colour, for
    // either pass.
    if (background != -1 && style >= 1 && style <= 4) {
        Out(p, "D0 C%ld newpath %8.1f %8.1f moveto\n", static_cast<long>(background),
            static_cast<double>(points[0]), static_cast<double>(points[1]));
        PointRun(p, count, points);
        // The prolog's S multiplies the width by W and turns 0 into a half, so width 0 still draws
        // a thin line.
        Out(p, "%ld S\n", static_cast<long>(width));
    }
    if (colour != -1) {
        Out(p, "D%hd C%ld newpath %8.1f %8.1f moveto\n", static_cast<short>(style), static_cast<long>(colour),
            static_cast<double>(points[0]), static_cast<double>(points[1]));
        PointRun(p, count, points);
        Out(p, "%ld S\n", static_cast<long>(width));
    }
}

/* The work area of a split polygon: pieces are stacked in it by index, since growing
 * it moves them. */
struct WorkArea {
    double *points;
    int32_t room;  /* points */
    int32_t used;  /* points */
};

// Makes room behind the used points but does not claim it: the caller raises used itself. Growing
// copies only the used points, so unclaimed results are lost, and pointers into the old block are
// dead after any call.
bool ReservePoints(WorkArea *w, int32_t points) {
    if (w->used + points <= w->room) return true;
    int64_t want = static_cast<int64_t>(w->used) + points;
    if (want < 2 * static_cast<int64_t>(w->room)) want = 2 * static_cast<int64_t>(w->room);
    // A point takes 16 bytes, so this limit keeps the block's byte count within a signed 32-bit
    // number.
    if (want > INT32_MAX / 16) return false;
    auto *grown = static_cast<double *>(_ZrAllocate(static_cast<size_t>(want) * 2 * sizeof(double)));
    if (!grown) return false;
    std::memcpy(grown, w->points, static_cast<size_t>(w->used) * 2 * sizeof(double));
    _ZrFree(w->points);
    w->points = grown;
    w->room = static_cast<int32_t>(want);
    return true;
}

// Writes no colour of its own; the colour and any pattern must already be set, as
// _mdp_fill_polygon does before splitting. Coordinates are doubles because clipping yields points
// between the pixels.
void WritePiece(MdpData *p, const double *pts, int32_t count) {
    Out(p, "newpath %8.1f %8.1f moveto\n", pts[0], pts[1]);
    for (int32_t k = 1; k < count; ++k) {
        Out(p, "%8.1f %8.1f L ", pts[2 * k], pts[2 * k + 1]);
        if ((count - k) % 3 == 0) OutText(p, "\n");
    }
    OutText(p, "fill\n");
}

/* Splits the piece at [first, first + count) of the work area in two halves of its
 * bounding box and writes or splits each clipped half. */
void SplitPiece(MdpData *p, WorkArea *w, int32_t first, int32_t count, int depth) {
    // The polygon as given, at depth 0, is split even at exactly 1000 points; from depth 1 on,
    // 1000 points are few enough to write.
    if (depth > 0 && count <= POLY_SPLIT) {
        WritePiece(p, w->points + 2 * first, count);
        return;
    }
    double x0 = w->points[2 * first], x1 = x0, y0 = w->points[2 * first + 1], y1 = y0;
    for (int32_t i = 1; i < count; ++i) {
        double x = w->points[2 * (first + i)], y = w->points[2 * (first + i) + 1];
        x0 = x < x0 ? x : x0;
        x1 = x > x1 ? x : x1;
        y0 = y < y0 ? y : y0;
        y1 = y > y1 ? y : y1;
    }
    /* A piece that no longer shrinks (points piled on one spot) is written whole. */
    if (depth > 40 || (x1 - x0 < 1e-6 && y1 - y0 < 1e-6)) {
        WritePiece(p, w->points + 2 * first, count);
        return;
    }
    double halves[2][4];
    // The longer side is cut, the height on a tie, so that pieces do not degenerate into thin
    // strips. Each rectangle is x low, x high, y low, y high, and both halves share the middle
    // line.
    if (y1 - y0 >= x1 - x0) {
        double mid = (y0 + y1) / 2;
        double a[4] = {x0, x1, y0, mid}, b[4] = {x0, x1, mid, y1};
        std::memcpy(halves[0], a, sizeof a);
        std::memcpy(halves[1], b, sizeof b);
    } else {
        double mid = (x0 + x1) / 2;
        double a[4] = {x0, mid, y0, y1}, b[4] = {mid, x1, y0, y1};
        std::memcpy(halves[0], a, sizeof a);
        std::memcpy(halves[1], b, sizeof b);
    }
    for (const double *rect : halves) {
        // Each half is clipped into the space behind the pieces still in use. Resetting used to
        // base afterwards lets the second half reuse the space of the first, while the parent
        // piece below stays intact for it.
        int32_t base = w->used;
        // A first guess that usually avoids the large reservation: a 1500-point piece asks for
        // 3016 points, and only if the clipper answers -1 for 24016.
        int32_t room = 2 * count + 16;
        int32_t got = -1;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!ReservePoints(w, room)) break;
            // The address is worked out after the reservation and again on each attempt, because
            // growing may have moved the block.
            DlPointHolder holder{w->points + 2 * base, room};
            got = dl_clip_polygon_rect(count, w->points + 2 * first, rect, &holder);
            if (got != -1) break;
            room = 16 * count + 16;  /* the clipper's own bound */
        }
        // Fewer than three points enclose no area, so that half is dropped, as it is when no room
        // could be had.
        if (got > 2) {
            // The result must be claimed before the recursion. Otherwise the deeper reservations
            // would write over it, or leave it behind when the block grows.
            w->used = base + got;
            SplitPiece(p, w, base, got, depth + 1);
        }
        w->used = base;
    }
}

void FillPolygon(MdpData *p, int32_t count, const int16_t *points) {
    WorkArea w{nullptr, 0, 0};
    // Ten times the count holds the source and several levels of pieces before the block has to
    // grow. When it cannot be had, the polygon is not drawn.
    if (!ReservePoints(&w, 10 * count)) return;
    for (int32_t i = 0; i < count; ++i) {
        w.points[2 * i] = points[2 * i];
        w.points[2 * i + 1] = points[2 * i + 1];
    }
    w.used = count;
    SplitPiece(p, &w, 0, count, 0);
    // Frees the block w holds now, which need not be the one first reserved.
    _ZrFree(w.points);
}

/* Hexadecimal rows of 32-bit words, as many as fit a line. */
void HexWords(MdpData *p, const uint32_t *words, int32_t n, const char *separator) {
    char line[128];
    size_t len = 0;
    for (int32_t i = 0; i < n; ++i) {
        len += static_cast<size_t>(std::snprintf(line + len, sizeof line - len, "%08lX%s",
                                                 static_cast<unsigned long>(words[i]), separator));
        if (len > 90 || i == n - 1) {
            line[len++] = '\n';
            Put(p, line, len);
            len = 0;
        }
    }
}

/* IMAGE payload of the instruction at ins: plane count, unread, x, y, width, height,
 * then words of bit planes, rows padded to 32 bits. False when the instruction is too
 * short for its planes. */
struct Image {
    // One plane is a bare mask. Any other count is read as three index planes followed by a mask
    // plane. Both pointers reach into the instruction itself, so they hold only as long as it
    // does.
    int16_t planes, x, y, width, height;
    int32_t words;  /* per row */
    const uint32_t *data;
    const uint32_t *mask;
};

bool ReadImage(const uint32_t *ins, int32_t available, Image *im) {
    if (!ins) return false;
    const uint8_t *head = reinterpret_cast<const uint8_t *>(ins);
    if (head[0] != DL_IMAGE || head[1] == 2) return false;
    int32_t count = head[2] | (head[3] << 8);
    // The count is the words after the header word. A negative available means the caller does not
    // know the length, and the count is then taken at its word.
    if (available >= 0 && count > available - 1) return false;
    // The six 16-bit fields fill three words, which must be there before they are copied.
    if (count < 3) return false;
    int16_t v[6];
    std::memcpy(v, ins + 1, sizeof v);
    if (v[4] <= 0 || v[5] <= 0) return false;
    im->planes = v[0];
    im->x = v[2];
    im->y = v[3];
    im->width = v[4];
    im->height = v[5];
    im->words = (v[4] + 31) / 32;
    int64_t planeWords = static_cast<int64_t>(im->words) * v[5];
    int32_t planes = v[0] == 1 ? 1 : 4;
    // The product is 64-bit so that large dimensions cannot wrap. An image 40 wide and 10 high has
    // 2 words per row, 20 per plane and 80 for four planes, so the count must be at least 83.
    if (planeWords * planes > count - 3) return false;
    im->data = ins + 4;
    im->mask = v[0] == 1 ? im->data : im->data + 3 * planeWords;
    return true;
}

/* The colour passes an index is painted in: C0 to C5, the mixtures in two. */
bool InPass(int32_t index, int32_t pass) {
    if (index >= 0 && index <= 5) return index == pass;
    if (index == 6) return pass == 3 || pass == 4;
    if (index == 7) return pass == 3 || pass == 5;
    if (index == 8) return pass == 4 || pass == 5;
    // An index outside 0 to 8, such as -1 for no colour, belongs to no pass, and its pixel stays
    // unpainted.
    return false;
}

// An image mask paints in one colour, so the image goes out as up to six masks, one for each of C0
// to C5. The caller must have set the origin at the image's corner and restores the matrix
// afterwards.
void DrawImageMask(MdpData *p, DlState *state, const Image &im) {
    int64_t planeWords = static_cast<int64_t>(im.words) * im.height;
    auto *work = static_cast<uint32_t *>(_ZrAllocate(static_cast<size_t>(planeWords) * sizeof(uint32_t)));
    if (!work) {
        ZrDebug("*_mdp_draw_imagemask: Could not Allocate bitmask!!");
        return;
    }
    // The image fills a unit square, so the scale makes one image pixel one device pixel. It is
    // set once and holds for all the passes.
    Out(p, "    %hd %hd scale\n", im.width, im.height);
    for (int32_t pass = 0; pass < 6; ++pass) {
        // Bits gather by colour, so each pass starts from an empty mask. The padding bits beyond
        // the width are never set either, and zero bits are not painted.
        std::memset(work, 0, static_cast<size_t>(planeWords) * sizeof(uint32_t));
        bool any = false;
        for (int32_t y = 0; y < im.height; ++y) {
            for (int32_t x = 0; x < im.width; ++x) {
                int64_t word = static_cast<int64_t>(y) * im.words + x / 32;
                uint32_t bit = 0x80000000u >> (x % 32);
                if (!(im.mask[word] & bit)) continue;
                // A one-plane image, or any image in resolved mode, takes the line colour.
                // Otherwise the three planes give bits 0 to 2 of the index: planes 0 and 2 set and
                // plane 1 clear make 1 + 4 = 5.
                int32_t index = state->lineFg;
                if (im.planes != 1 && state->mode != DL_MODE_RESOLVED)
                    index = ((im.data[word] & bit) ? 1 : 0) + ((im.data[planeWords + word] & bit) ? 2 : 0) +
                            ((im.data[2 * planeWords + word] & bit) ? 4 : 0);
                if (!InPass(index, pass)) continue;
                work[word] |= bit;
                any = true;
            }
        }
        if (!any) continue;
        /* Rows are 32-bit padded, so the image is that wide and the matrix cuts it
         * to the real width. The pixel grid runs downwards, so row 0 is at the top
         * without a flip. */
        Out(p, "    C%ld\n", static_cast<long>(pass));
        Out(p, "    %d %hd true [%d 0 0 %hd 0 0]\n", im.words * 32, im.height, im.width, im.height);
        OutText(p, "     <");
        HexWords(p, work, static_cast<int32_t>(planeWords), "");
        OutText(p, ">\n");
        OutText(p, "     imagemask\n");
    }
    _ZrFree(work);
}

/* ---- Operations ------------------------------------------------------------------ */

int _mdp_initialize(int32_t instance, int32_t mode, int32_t flag) {
    if (!zr_instances) return 0;
    // Both integers carry the address of a file name, so the strings must lie where an address
    // fits 32 bits. The set-up name may be null, which leaves the defaults.
    const char *outName = reinterpret_cast<const char *>(static_cast<intptr_t>(mode));
    const char *setupName = reinterpret_cast<const char *>(static_cast<intptr_t>(flag));
    ZrFile file = outName ? _ZrOpenFile(outName, ZR_FILE_WRITE) : 0;
    /* An older, longer file must not leave its tail after this page. */
    if (file && !_ZrTruncateFile(file)) {
        _ZrCloseFile(file);
        file = 0;
    }
    if (!file) {
        ZrDebug("*_mdp_initialize: Could not open file!!!");
        return 0;
    }
    // From here on a failure undoes the earlier steps before returning 0. The instance receives
    // its two records only when nothing more can fail.
    auto *d = static_cast<ZrDeviceData *>(_ZrAllocate(sizeof(ZrDeviceData)));
    if (!d) {
        ZrDebug("*_mdp_initialize: Could not allocate dev_chars!!");
        _ZrCloseFile(file);
        return 0;
    }
    auto *p = static_cast<MdpData *>(_ZrAllocate(sizeof(MdpData)));
    if (!p) {
        ZrDebug("*_mdp_init_ps_data: Could not Allocate _ps_data!!");
        _ZrFree(d);
        _ZrCloseFile(file);
        return 0;
    }
    *p = kDefaults;
    // Must follow the copy of the defaults, which sets the handle to 0.
    p->file = file;
    if (setupName) ReadSetup(p, setupName);
    CheckSetup(p);

    bool landscape = p->orientation & 1u;
    double w = PrintableWidth(p) * p->dpi, h = PrintableHeight(p) * p->dpi;
    // In landscape the printable height of the paper becomes the device width. Fractions are cut
    // off, so a side of 598.5 pixels becomes 598.
    d->width = static_cast<int32_t>(landscape ? h : w);
    d->height = static_cast<int32_t>(landscape ? w : h);
    d->flags = ZR_DEVFLAG_WHOLE_PATHS;
    d->aspect = 1.0;
    d->extent = d->width > d->height ? d->width : d->height;
    for (double &inset : d->insets) inset = 1.0 / d->extent;
    d->physicalInches = d->extent / p->dpi;
    zr_instances[instance].data = d;
    zr_instances[instance].priv = p;

    OutText(p, "%!PS-Adobe-3.0\n");
    /* The title is the file name; control characters would end or break the
     * comment line. */
    OutText(p, "%%Title: ");
    // Written byte by byte past the formatter, so a name of any length fits and a percent sign in
    // it stays as it is.
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(outName); *c; ++c)
        if (*c >= 0x20 && *c != 0x7F) Put(p, reinterpret_cast<const char *>(c), 1);
    OutText(p, "\n");
    // Out formats its text, so four percent signs give the two that OutText writes directly.
    Out(p, "%%%%Creator: %s\n", zr_engine_version);
    time_t now = time(nullptr);
    const char *stamp = ctime(&now);
    // ctime ends its text with a newline, so the format has none and the fallback supplies it.
    Out(p, "%%%%CreationDate: %s", stamp ? stamp : "\n");
    OutText(p, "%%DocumentFonts: Courier-Bold\n");
    OutText(p, "%%DocumentSuppliedResources: procset (Patterns DevelopersKit)\n");
    // Points, rounded up to whole ones. The small subtraction keeps rounding noise from turning an
    // exact 612 into 613.
    Out(p, "%%%%BoundingBox: 0 0 %ld %ld\n", static_cast<long>(std::ceil(p->paperWidth * 72 - 1e-6)),
        static_cast<long>(std::ceil(p->paperHeight * 72 - 1e-6)));
    OutText(p, "%%Pages: 1\n%%LanguageLevel: 1\n%%EndComments\n%%BeginProlog\n");
    for (const char *line : kProlog) {
        OutText(p, line);
        OutText(p, "\n");
    }
    OutText(p, "%%BeginResource: procset (Patterns DevelopersKit)\n");
    OutText(p, kPatterns);
    OutText(p, "%%EndResource\n%%EndProlog\n");
    OutText(p, "%%BeginSetup\n");
    double unit = 72.0 / p->dpi;
    // Moves to the printable corner, scales pixels to points (72 / 75 = 0.96 at the default) and
    // turns y downwards. The last step lifts the origin by the longer side, which is the height in
    // portrait and the width in landscape.
    Out(p, "%lf %lf translate %lf -%lf scale 0.0 -%lf translate\n", p->marginLeft * 72, p->marginBottom * 72, unit,
        unit, d->extent);
    // After the turn, x runs down the paper and y from right to left, so the device origin is the
    // top right corner of the upright sheet.
    if (landscape) Out(p, "90 rotate 0 -%ld translate\n", static_cast<long>(d->height));
    OutText(p, "%%EndSetup\n");
    Out(p, "/Courier-Bold findfont %ld scalefont setfont\n", static_cast<long>(p->textScale * 10));
    // Opens the two levels that later operations close and reopen, and that termination closes for
    // good.
    OutText(p, "gsave\ngsave\n");
    return 1;
}

void _mdp_terminate(int32_t instance) {
    MdpData *p = PrivOf(instance);
    // The handle is cleared below, so a second call does nothing.
    if (!p || !p->file) return;
    OutText(p, "grestore\ngrestore\nshowpage\n%%EOF\n");
    // Closing can fail too, and counts as a failed write. The record itself stays, because the
    // instance still points to it.
    if (_ZrCloseFile(p->file) != 0) p->writeFailed = 1;
    p->file = 0;
    if (p->writeFailed) ZrDebug("*_mdp_terminate: Could not write the whole file!!");
}

void _mdp_nothing_client(ZrClientRecord *) {}
void _mdp_nothing(void) {}
void _mdp_queue_event(int32_t, const ZrEventArgs *) {}
int _mdp_wait_event(ZrClientRecord **, int16_t *, int16_t *, int32_t) { return 0; }

/* Text goes into a PostScript string, so its delimiters, the escape character and
 * non-printing bytes are written as escapes. */
int _mdp_draw_text(DlState *state, int32_t font, const uint16_t *chars, int32_t count) {
    // Only font 2 is drawn, with at most 255 characters; 0 tells the caller that nothing was
    // written. An empty string succeeds without output.
    if (font != 2 || count > MAX_TEXT || count < 0) return 0;
    if (count == 0) return 1;
    MdpData *p = PrivOfWindow(state->window);
    ZrWindowEntry *w = _ZrWindow(state->window);
    if (!p || !w || !chars) return 0;
    // DSM saves the window's matrix before grestore drops it, so the text is placed in device
    // pixels under the clip of the outer level. The negative y scale sets the letters upright on a
    // page whose y runs down.
    Out(p, "DSM grestore gsave %ld %ld M 1 -1 scale C%ld\n",
        static_cast<long>(static_cast<int16_t>(state->originX) + w->left),
        static_cast<long>(state->originY + w->top), static_cast<long>(state->textFg));
    // The longest escape, such as \351 for byte 0xE9, takes four characters, so 255 characters and
    // the terminator always fit.
    char text[4 * MAX_TEXT + 1];
    size_t len = 0;
    for (int32_t i = 0; i < count; ++i) {
        unsigned char c = static_cast<unsigned char>(chars[i] & 0xFF);
        if (c == '(' || c == ')' || c == '\\') {
            text[len++] = '\\';
            text[len++] = static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            len += static_cast<size_t>(std::snprintf(text + len, sizeof text - len, "\\%03o", c));
        } else {
            text[len++] = static_cast<char>(c);
        }
    }
    OutText(p, "  (");
    Put(p, text, len);
    OutText(p, ") show\n  SSM\n");
    return 1;
}

int _mdp_text_metric(DlState *state, int32_t font, int32_t metric) {
    if (font != 2) return 0;
    MdpData *p = PrivOfWindow(state->window);
    // The metrics follow the text scale and are cut to whole pixels: at 1.5 they are 9, 21 and 15.
    // Metric 3 equals the font size written at initialisation.
    double scale = p ? p->textScale : 1.0;
    switch (metric) {
        case 1: return static_cast<int>(scale * 6);
        case 2: return static_cast<int>(scale * 14);
        case 3: return static_cast<int>(scale * 10);
        default: return 0;
    }
}

void _mdp_draw_phase(DlState *, int32_t) {}
void _mdp_enable_motion(ZrClientRecord *, int32_t) {}
void _mdp_state_nothing(DlState *) {}

int _mdp_create_window(ZrClientRecord *client) {
    ZrWindowEntry *w = _ZrWindow(client->window);
    MdpData *p = PrivOf(client->instance);
    if (!w || !p) return 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    ZrMapToDevice(client->instance, client->baseX, client->baseY, &x, &y);
    ZrMapToDevice(client->instance, client->sizeX - client->insets[0] - client->insets[1],
                  client->sizeY - client->insets[2] - client->insets[3], &cx, &cy);
    w->left = x;
    w->top = y;
    w->width = cx;
    w->height = cy;
    // The frame runs one pixel outside the window: at x 100 and width 200 it spans 99 to 301. Line
    // width 0 gives the thinnest line, which the unequal scale cannot distort.
    Out(p, "gsave %ld %ld translate %ld %ld scale BOX 0 setlinewidth stroke grestore\n",
        static_cast<long>(x - 1), static_cast<long>(y - 1), static_cast<long>(cx + 2), static_cast<long>(cy + 2));
    return 1;
}

int _mdp_attach_window(ZrClientRecord *, HWND) { return 0; }

int _mdp_clear_window(int32_t window) {
    ZrWindowEntry *w = _ZrWindow(window);
    MdpData *p = PrivOfWindow(window);
    if (!w || !p || !w->client) return 1;
    // The inner level is left and reopened around the fill, so the depth stays at two but the
    // window's matrix is gone. Drawing in window coordinates needs _mdp_set_transform afterwards.
    if (w->client->background != -1)
        Out(p, "grestore gsave %ld %ld translate %ld %ld scale BOX C%ld fill grestore gsave\n",
            static_cast<long>(w->left), static_cast<long>(w->top), static_cast<long>(w->width),
            static_cast<long>(w->height), static_cast<long>(w->client->background));
    return 1;
}

void _mdp_resize_window(ZrClientRecord *client) { _md_resize_plain_window(client, "_mdp_resize_window"); }

int _mdp_cleanup(ZrClientRecord *client) {
    _ZrDebugf("_mdp_cleanup: Deleting winnum %ld (zr_window=%lx)", static_cast<long>(client->window),
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(client)));
    return 1;
}

int _mdp_alloc_color(int32_t instance, int32_t red, int32_t green, int32_t blue, int32_t) {
    MdpData *p = PrivOf(instance);
    if (!p) return 0;
    // Numbers are not reused, and the definition goes into the file at this point, ahead of its
    // first use. Definitions outlive grestore, so the colour lasts for the rest of the page.
    int32_t n = p->nextColour++;
    if (red == green && green == blue)
        Out(p, "/C%ld {%lf setgray} def\n", static_cast<long>(n), red / 255.0);
    else
        Out(p, "/C%ld {%lf %lf %lf setrgbcolor} def\n", static_cast<long>(n), red / 255.0, green / 255.0,
            blue / 255.0);
    return n;
}

int _mdp_define_pattern(DlState *state, int32_t pattern, int32_t symbolSet, int32_t symbol) {
    MdpData *p = PrivOfWindow(state->window);
    if (!p || symbolSet < 0 || symbolSet >= DL_FONT_SLOTS || !state->fonts[symbolSet]) return 0;
    int32_t longs = 0;
    const uint8_t *s = dldb_load_structure(state->fonts[symbolSet], symbol, 0, &longs);
    Image im;
    if (!s) return 0;
    // The image points into the loaded structure, so the structure is released only after its mask
    // is written, and also on this early return.
    if (!ReadImage(reinterpret_cast<const uint32_t *>(s), longs, &im)) {
        dldb_release_structure(state->fonts[symbolSet], symbol);
        return 0;
    }
    OutText(p, "20 dict begin\n  /PaintType 2 def\n  /PatternType 1 def\n  /TilingType 1 def\n"
               "  /BBox [ 0 0 1 1 ] def\n  /Multi 1 def\n  /XStep 1 def\n  /YStep 1 def\n");
    OutText(p, "  /Bitmap <");
    HexWords(p, im.mask, im.words * im.height, " ");
    OutText(p, "> def\n");
    // Row 0 of the bitmap lies at y = 1 of the unit cell.
    Out(p, "  /Matrix [%hd 0 0 -%hd 0 %hd] def\n", im.width, im.height, im.height);
    /* Rows are 32-bit padded: the mask is read that wide and the cell cuts it. */
    Out(p, "  /PaintProc {begin %d %hd true Matrix {Bitmap} imagemask end} BD\n", im.words * 32, im.height);
    OutText(p, "  currentdict\nend\ngsave \n");
    // The interpreter multiplies by W when it reaches this line, so the cell follows the scale
    // then in force. At a scale of 1, W is 0.25 and an 8-wide pattern gets a cell of 4 * 8 * 0.25
    // = 8 units, one pixel per bit.
    Out(p, "  [%ld W mul 0 0 %ld W mul 0 0] PATmp\n", 4L * im.width, 4L * im.height);
    OutText(p, "grestore\n");
    Out(p, "/S%ld exch def\n", static_cast<long>(pattern));
    dldb_release_structure(state->fonts[symbolSet], symbol);
    return 1;
}

void _mdp_draw_polyline(DlState *state, int32_t count, const int16_t *points) {
    MdpData *p = PrivOfWindow(state->window);
    if (!p || !points) return;
    Stroke(p, state->lineFg, state->lineBg, state->lineStyle, 0, count, points);
}

void _mdp_draw_styled_polyline(DlState *state, int32_t count, const int16_t *points, const ZrLineLayer *layers) {
    MdpData *p = PrivOfWindow(state->window);
    if (!p || !points || !layers || layers[0].width == 0) return;
    int32_t n = 1;
    // Each layer beyond the first shows on both sides of the line, hence twice its width. The
    // widest is drawn first and narrower ones cover its middle: widths 4, 2, 1 draw layer 2 at 10,
    // layer 1 at 8 and layer 0 at 4. A width of 0 ends the list.
    int32_t total = layers[0].width;
    while (layers[n].width != 0) total += 2 * layers[n++].width;
    for (int32_t i = n - 1; i >= 0; --i) {
        Stroke(p, layers[i].colour, layers[i].background, layers[i].style, total, count, points);
        // In resolved mode the outermost layer alone is drawn, at the full width.
        if (state->mode == DL_MODE_RESOLVED) break;
        total -= 2 * layers[i].width;
    }
}

void _mdp_fill_polygon(DlState *state, int32_t count, const int16_t *points) {
    MdpData *p = PrivOfWindow(state->window);
    if (!p || !points || count < 1 || state->fillFg == -1) return;
    int16_t pattern = state->fillStyle;
    // The colour is set ahead of both branches, because the split polygon writes none itself and
    // an uncoloured pattern paints in the current one.
    Out(p, "C%ld ", static_cast<long>(state->fillFg));
    if (pattern != 0) Out(p, "S%hd PATsp\n", pattern);
    if (count < POLY_SPLIT) {
        Out(p, "C%ld newpath %8.1f %8.1f moveto\n", static_cast<long>(state->fillFg), static_cast<double>(points[0]),
            static_cast<double>(points[1]));
        PointRun(p, count, points);
        OutText(p, "fill\n");
    } else {
        FillPolygon(p, count, points);
    }
    // PATsp also replaces stroke and show, so without this the lines and text that follow would be
    // painted in the pattern.
    if (pattern != 0) OutText(p, "PATusp\n");
}

void _mdp_fill_box(DlState *state, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // The corners are inclusive pixels while a path runs along edges, hence the added 1: pixels 10
    // to 19 become edges 10 to 20, ten wide.
    const int16_t box[8] = {static_cast<int16_t>(x1),     static_cast<int16_t>(y1),
                            static_cast<int16_t>(x1),     static_cast<int16_t>(y2 + 1),
                            static_cast<int16_t>(x2 + 1), static_cast<int16_t>(y2 + 1),
                            static_cast<int16_t>(x2 + 1), static_cast<int16_t>(y1)};
    _mdp_fill_polygon(state, 4, box);
}

void _mdp_draw_box(ZrClientRecord *, int32_t, int32_t, int32_t, int32_t) {}

void _mdp_show_image(DlState *state) {
    MdpData *p = PrivOfWindow(state->window);
    ZrWindowEntry *w = _ZrWindow(state->window);
    Image im;
    // The instruction stream gives no length here, so -1 skips the check against it.
    if (!p || !w || !ReadImage(state->ip, -1, &im)) return;
    Out(p, "DSM grestore gsave %ld %ld translate\n",
        static_cast<long>(static_cast<int16_t>(state->originX) + im.x + w->left),
        static_cast<long>(state->originY + im.y + w->top));
    DrawImageMask(p, state, im);
    OutText(p, "  SSM\n");
}

ZrSavedArea *_mdp_save_image(ZrClientRecord *, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
ZrSavedArea *_mdp_area_nothing(ZrClientRecord *, ZrSavedArea *) { return nullptr; }

void _mdp_set_transform(DlState *state) {
    MdpData *p = PrivOfWindow(state->window);
    ZrWindowEntry *w = _ZrWindow(state->window);
    if (!p || !w) return;
    // The bounds count half pixels, as _md_resize_plain_window sets them, so they are halved for
    // the page.
    int x0 = state->winXMin, x1 = state->winXMax, y0 = state->winYMin, y1 = state->winYMax;
    // A clip can only shrink within its level, so both levels are closed to drop the old one. The
    // new clip goes into the outer level, where it survives the grestore of text and images.
    Out(p, "grestore grestore gsave %d %d M %d 0 rlineto 0 %d rlineto -%d 0 rlineto closepath clip gsave\n", x0 / 2,
        y0 / 2, (x1 - x0) / 2, (y1 - y0) / 2, (x1 - x0) / 2);
    Out(p, "grestore gsave %ld %ld translate\n", static_cast<long>(w->left), static_cast<long>(w->top));
    const double *m = state->matrix;
    // 32768 stands for 1.0 in the first four entries. The middle two change places because
    // PostScript lists a matrix by columns: x is m[0] * x + m[1] * y + m[4].
    Out(p, "   [%7.5lf %7.5lf %7.5lf %7.5lf %7.3lf %7.3lf] concat\n", m[0] / 32768, m[2] / 32768, m[1] / 32768,
        m[3] / 32768, m[4], m[5]);
    /* A singular transform has no scale to follow: W keeps its value. */
    double det = std::fabs(m[0] * m[3] - m[1] * m[2]);
    // Keeps line widths and pattern cells steady when the drawing is scaled: m[0] = m[3] = 32768
    // with no skew gives W = 0.25, and doubling both gives 0.125.
    if (det > 0 && std::isfinite(det)) Out(p, "   /W %lf def\n", 8192 / std::sqrt(det));
}

}  // namespace

// Matched by position, like the window-less table. The polyline and polygon functions share a
// signature, so swapping them would compile and draw outlines as fills.
const ZrDeviceOps zr_postscript_ops = {
    _mdp_initialize,     _mdp_terminate,      _mdp_nothing_client,  _mdp_nothing,
    _mdp_queue_event,    _mdp_wait_event,     _mdp_draw_text,       _mdp_text_metric,
    _mdp_draw_phase,     _mdp_enable_motion,  _mdp_state_nothing,   _mdp_create_window,
    _mdp_attach_window,  _mdp_clear_window,   _mdp_resize_window,   _mdp_cleanup,
    _mdp_nothing_client, _mdp_alloc_color,    _mdp_define_pattern,  _mdp_draw_polyline,
    _mdp_draw_styled_polyline, _mdp_fill_box, _mdp_fill_polygon,    _mdp_nothing_client,
    _mdp_draw_box,       _mdp_show_image,     _mdp_save_image,      _mdp_area_nothing,
    _mdp_area_nothing,   _mdp_set_transform,
};
